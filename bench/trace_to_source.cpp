// Turns a call trace recorded by the test-only SDL layer into C++ source: a
// table of the calls with their arguments, which the floor program replays.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::cerr << "usage: trace_to_source TRACE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::ofstream out(argv[2]);
    if (!in || !out) {
        std::cerr << "trace_to_source: cannot read " << argv[1] << " or write " << argv[2] << "\n";
        return 1;
    }
    std::string title = "";
    out << "static replayed_call const calls[] = {\n";
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        if (name == "SDL_CreateWindow") {
            // The title is quoted; the numbers follow it.
            std::size_t open = line.find('"');
            std::size_t close = line.rfind('"');
            title = line.substr(open + 1, close - open - 1);
            words.str(line.substr(close + 1));
            words.clear();
        } else if (name == "SDL_GetCurrentDisplayMode" || name == "SDL_GetDesktopDisplayMode") {
            words.str("");  // what the query gave is not replayed
            words.clear();
        } else if (name == "SDL_GetError" || name == "SDL_Log") {
            continue;
        }
        // Every call gets five arguments, unused ones 0.
        out << "    {op::" << name;
        int count = 0;
        for (long long value; words >> value; count++) {
            out << ", " << value;
        }
        for (; count < 5; count++) {
            out << ", 0";
        }
        out << "},\n";
    }
    out << "};\nstatic char const window_title[] = \"" << title << "\";\n";
    return 0;
}
