// What snakes must print and call, shared by its tests headless, under X
// and under Wayland: its resolution block, and, for its runs under X and
// Wayland, its golden traces in tests/golden (the headless runs of them are
// the CMake check tests/checks/golden_run.cmake).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::string resolution_block(int w, int h)
{
    // The two é are UTF-8 (C3 A9).
    return "R\xC3\xA9solution \xC3\xA9"
           "cran\n\tw : " +
           std::to_string(w) + "\n\th : " + std::to_string(h) + "\n";
}

// Expects calls to be, line for line, the golden trace tests/golden/name. A
// trace that departs is kept in the test's working folder (build/tests), to
// be compared and, if the change was meant, copied over.
inline void expect_golden_trace(std::vector<std::string> const &calls, std::string const &name)
{
    std::vector<std::string> golden;
    std::ifstream in(std::string(GOLDEN_DIR) + "/" + name);
    for (std::string line; std::getline(in, line);) {
        golden.push_back(line);
    }
    ASSERT_FALSE(golden.empty()) << "no golden trace " << name;
    std::size_t same = 0;
    while (same < golden.size() && same < calls.size() && golden[same] == calls[same]) {
        same++;
    }
    if (same != golden.size() || same != calls.size()) {
        std::string const kept = std::filesystem::absolute(name).string();
        std::ofstream out(kept);
        for (auto const &c : calls) {
            out << c << "\n";
        }
        ADD_FAILURE() << "the trace departs from the golden one at line " << same + 1 << ": expected \""
                      << (same < golden.size() ? golden[same] : "(end)") << "\", got \""
                      << (same < calls.size() ? calls[same] : "(end)") << "\"; the whole trace is in " << kept;
    }
}
