// Runs a program of the project as a child process, with extra environment
// variables, and collects what it printed, how it ended, its duration and
// the calls that the test-only SDL layer recorded. A run that goes on for
// longer than a minute is killed, and every run's scratch folder is removed.
#pragma once

#include "trace_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

// How a run ended: its exit status, or -1 and what happened instead. Compared
// with an int, and shown in a failure as what happened.
struct exit_status {
    int code = -1;
    std::string how = "was not started";
};

inline bool operator==(exit_status const &s, int code)
{
    return s.code == code;
}

inline std::ostream &operator<<(std::ostream &out, exit_status const &s)
{
    return out << s.how;
}

struct program_result {
    exit_status status;
    std::string out;
    std::string err;
    std::vector<std::string> calls;  // the layer's trace, one call a line
    double seconds = 0;
};

inline std::string read_file(std::string const &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> read_lines(std::string const &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A fresh scratch folder for one run.
inline std::string make_scratch_dir()
{
    std::string pattern = ::testing::TempDir() + "run-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        return "";
    }
    return name.data();
}

// A program started and not yet waited for.
struct running_program {
    pid_t pid = -1;
    std::string dir;      // its scratch folder, where it runs
    std::string failure;  // why it could not be started
    std::chrono::steady_clock::time_point start;
};

// The longest a run may take before it is killed: the programs end by
// themselves within seconds, even under the sanitizers on a loaded machine.
double const run_time_limit_seconds = 60;

// Starts program with the environment of the tests plus settings (a value of
// "" removes the variable). With use_layer the SDL layer is preloaded and
// records the program's calls.
inline running_program start_program(std::string const &program, std::map<std::string, std::string> settings,
                                     bool use_layer = true)
{
    running_program run;
    run.start = std::chrono::steady_clock::now();
    run.dir = make_scratch_dir();
    if (run.dir.empty()) {
        run.failure = std::string("no scratch folder: ") + std::strerror(errno);
        return run;
    }
    std::string runtime = run.dir + "/xdg";
    mkdir(runtime.c_str(), 0700);
    if (settings.find("XDG_RUNTIME_DIR") == settings.end()) {
        settings["XDG_RUNTIME_DIR"] = runtime;
    }
    // Every run is a new user's first: its cache folder is new and empty, so
    // a GL driver makes its shader cache there anew, and no setting sends it
    // to a cache made before.
    std::string cache = run.dir + "/cache";
    mkdir(cache.c_str(), 0700);
    settings.emplace("XDG_CACHE_HOME", cache);
    settings.emplace("MESA_SHADER_CACHE_DIR", "");
    settings.emplace("MESA_GLSL_CACHE_DIR", "");
    if (use_layer) {
        // LD_PRELOAD splits its list at spaces and colons, which the
        // scratch folder's path may hold: the layer is preloaded through a
        // link in that folder, named from there, where the program runs.
        std::string link = run.dir + "/libsdl_layer.so";
        if (symlink(SDL_LAYER_PATH, link.c_str()) != 0) {
            run.failure = "cannot link " + link + ": " + std::strerror(errno);
            return run;
        }
        settings["LD_PRELOAD"] = "./libsdl_layer.so";
        settings["LAYER_TRACE"] = run.dir + "/trace";
    }
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
        std::string entry = *e;
        if (settings.find(entry.substr(0, entry.find('='))) == settings.end()) {
            env.push_back(entry);
        }
    }
    for (auto const &[name, value] : settings) {
        if (!value.empty()) {
            env.push_back(name + "=" + value);
        }
    }
    std::vector<char *> envp;
    for (auto &entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    std::string out = run.dir + "/out";
    std::string err = run.dir + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, run.dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string argv0 = program;
    char *argv[] = {argv0.data(), nullptr};
    int error = posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv, envp.data());
    if (error != 0) {
        run.pid = -1;
        run.failure = program + ": " + std::strerror(error);
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// The calls whose trace line starts with prefix, in order.
inline std::vector<std::string> calls_named(std::vector<std::string> const &calls, std::string const &prefix)
{
    std::vector<std::string> found;
    for (auto const &c : calls) {
        if (c.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(c);
        }
    }
    return found;
}

// Whether the program has ended, without collecting its status.
inline bool has_ended(running_program const &run)
{
    siginfo_t info{};
    return run.pid <= 0 || waitid(P_PID, run.pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Waits until the layer has recorded a call starting with prefix; false if
// the program ends, or the time runs out, first.
inline bool wait_for_call(running_program const &run, std::string const &prefix, double timeout_seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!calls_named(read_lines(run.dir + "/trace"), prefix).empty()) {
            return true;
        }
        if (has_ended(run)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits for the program to end (killing it when it outlasts the limit),
// collects what it left and removes its scratch folder.
inline program_result finish_program(running_program const &run)
{
    program_result result;
    if (run.pid > 0) {
        auto deadline = run.start + std::chrono::duration<double>(run_time_limit_seconds);
        int wstatus = 0;
        pid_t ended = 0;
        while ((ended = waitpid(run.pid, &wstatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended == 0) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &wstatus, 0);
            result.status.how =
                "was still running after " + std::to_string(int(run_time_limit_seconds)) + " s and was killed";
        } else if (ended < 0) {
            result.status.how = std::string("could not be waited for: ") + std::strerror(errno);
        } else if (WIFEXITED(wstatus)) {
            result.status.code = WEXITSTATUS(wstatus);
            result.status.how = "exited with status " + std::to_string(result.status.code);
        } else if (WIFSIGNALED(wstatus)) {
            int sig = WTERMSIG(wstatus);
            result.status.how = "killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
        }
    } else {
        result.status.how = "could not be started: " + run.failure;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.start).count();
    if (!run.dir.empty()) {
        result.out = read_file(run.dir + "/out");
        result.err = read_file(run.dir + "/err");
        result.calls = read_lines(run.dir + "/trace");
        std::error_code ignored;
        std::filesystem::remove_all(run.dir, ignored);
    }
    return result;
}

inline program_result run_program(std::string const &program, std::map<std::string, std::string> const &settings,
                                  bool use_layer = true)
{
    return finish_program(start_program(program, settings, use_layer));
}

// The error text that the program fetched from SDL, as the layer saw it.
inline std::string fetched_error(program_result const &r)
{
    auto fetched = calls_named(r.calls, "SDL_GetError -> ");
    return fetched.empty() ? std::string("(never fetched)") : fetched.back().substr(16);
}
