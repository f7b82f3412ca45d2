// A private Wayland compositor for one test: sway, headless, with one output
// of a given size and every window floating, and what it can tell about a
// program's window: its title, place, size and pixels (through
// swaymsg, jq and grim).
#pragma once

#include "picture.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

struct compositor {
    pid_t pid = -1;
    std::string runtime_dir;  // its XDG_RUNTIME_DIR, which holds its sockets
    std::string display;      // its WAYLAND_DISPLAY, such as "wayland-1"
    std::string ipc_socket;   // swaymsg's way in
    std::string failure;      // why it could not be started
};

inline void stop_compositor(compositor &c)
{
    if (c.pid > 0) {
        kill(c.pid, SIGTERM);
        waitpid(c.pid, nullptr, 0);
        c.pid = -1;
    }
    if (!c.runtime_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(c.runtime_dir, ignored);
        c.runtime_dir.clear();
    }
}

// What a tool run by compositor_command printed, said and how it ended.
struct tool_result {
    std::string out;
    std::string said;  // its standard error
    int status = -1;   // its exit status, or -1 when it did not exit
};

// What a failed tool said, for a test's message: "TOOL ended with status N: ...".
inline std::string describe_failure(std::string const &tool, tool_result const &r)
{
    std::string how = r.status >= 0 ? "ended with status " + std::to_string(r.status) : "did not exit normally";
    return tool + " " + how + (r.said.empty() ? " and said nothing" : ": " + r.said);
}

// Runs the shell command line with the compositor's sockets.
inline tool_result compositor_command(compositor const &c, std::string const &line)
{
    tool_result r;
    std::string said = c.runtime_dir + ".said";
    std::string full = "export XDG_RUNTIME_DIR='" + c.runtime_dir + "' WAYLAND_DISPLAY='" + c.display + "' SWAYSOCK='" +
                       c.ipc_socket + "' ; { " + line + "; } 2>'" + said + "'";
    FILE *pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) {
        r.said = std::string("cannot start a shell: ") + std::strerror(errno);
        return r;
    }
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        r.out.append(buffer, n);
    }
    int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status)) {
        r.status = WEXITSTATUS(status);
    }
    r.said = read_file(said);
    std::filesystem::remove(said);
    return r;
}

// Starts sway with one headless output of width x height. sway refuses to
// run as root, so root runs it as nobody, in a runtime folder that nobody
// owns (the folders above it must let nobody through); the programs, as
// root, can still connect to it. It stays in the
// test's process group, so that whatever stops the tests stops it too.
inline compositor start_compositor(int width, int height)
{
    compositor c;
    // In the tests' scratch folder, which test.sh removes however the tests
    // end.
    std::string pattern = ::testing::TempDir() + "compositor-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        c.failure = "no runtime folder in " + ::testing::TempDir();
        return c;
    }
    c.runtime_dir = name.data();
    bool as_root = geteuid() == 0;
    std::string config = c.runtime_dir + "/config";
    std::ofstream(config) << "xwayland disable\n"
                          << "output * resolution " << width << "x" << height << " position 0 0\n"
                          << "default_border none\n"
                          << "default_floating_border none\n"
                          << "for_window [title=\".*\"] floating enable\n";
    chmod(config.c_str(), 0644);
    if (as_root && chown(c.runtime_dir.c_str(), 65534, 65534) != 0) {
        c.failure = "cannot hand the runtime folder to nobody";
        return c;
    }

    std::vector<std::string> args;
    if (as_root) {
        args = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    }
    for (std::string a : {"sway", "-c"}) {
        args.push_back(a);
    }
    args.push_back(config);
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin",    "HOME=" + c.runtime_dir,     "XDG_RUNTIME_DIR=" + c.runtime_dir,
        "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
    std::vector<char *> argv;
    for (auto &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (auto &e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string log = c.runtime_dir + ".log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        c.pid = -1;
        c.failure = std::string("cannot start ") + argv[0];
    }
    posix_spawn_file_actions_destroy(&actions);

    // Ready once its display socket and its IPC socket exist and it answers.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (c.pid > 0 && c.ipc_socket.empty() && std::chrono::steady_clock::now() < deadline) {
        std::error_code ignored;
        for (auto const &entry : std::filesystem::directory_iterator(c.runtime_dir, ignored)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) {
                c.display = name;
            } else if (name.rfind("sway-ipc.", 0) == 0) {
                c.ipc_socket = entry.path().string();
            }
        }
        if (c.display.empty() || c.ipc_socket.empty() ||
            compositor_command(c, "swaymsg -t get_version >/dev/null && echo up").out != "up\n") {
            c.ipc_socket.clear();
            if (waitpid(c.pid, nullptr, WNOHANG) == c.pid) {
                c.pid = -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (c.ipc_socket.empty()) {
        c.failure = "sway did not start; it said: " + read_file(log);
        stop_compositor(c);
    }
    std::filesystem::remove(log);
    return c;
}

struct wayland_window {
    std::string title;    // empty when none was found
    std::string failure;  // then, what swaymsg or jq said if they failed
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The program's window with this title, as sway places it, waited for up to
// timeout; its title is empty when none appeared.
inline wayland_window find_wayland_window(compositor const &c, std::string const &title, double timeout_seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    std::string failure;
    while (std::chrono::steady_clock::now() < deadline) {
        // The tree is read first, so that a failing swaymsg is not hidden
        // behind jq.
        tool_result listed = compositor_command(
            c,
            "tree=$(swaymsg -r -t get_tree) && printf '%s' \"$tree\" | jq -r '.. | objects | select(.pid? != null) | "
            "\"\\(.rect.x) \\(.rect.y) \\(.rect.width) \\(.rect.height)\\t\\(.name)\"'");
        failure = listed.status == 0 ? "" : describe_failure("swaymsg -t get_tree | jq", listed);
        std::istringstream lines(listed.out);
        for (std::string line; std::getline(lines, line);) {
            wayland_window w;
            std::istringstream fields(line.substr(0, line.find('\t')));
            fields >> w.x >> w.y >> w.width >> w.height;
            w.title = line.substr(line.find('\t') + 1);
            if (w.title == title) {
                return w;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    wayland_window none;
    none.failure = failure;
    return none;
}

// What the output shows in the rectangle, read from grim's PPM.
inline screenshot take_wayland_screenshot(compositor const &c, wayland_window const &w)
{
    screenshot shot;
    std::string geometry = std::to_string(w.x) + "," + std::to_string(w.y) + " " + std::to_string(w.width) + "x" +
                           std::to_string(w.height);
    tool_result grim = compositor_command(c, "grim -t ppm -g '" + geometry + "' -");
    if (grim.status != 0) {
        shot.failure = describe_failure("grim", grim);
        return shot;
    }
    std::istringstream in(grim.out);
    std::string magic;
    int maxval = 0;
    in >> magic >> shot.width >> shot.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || !in) {
        screenshot none;
        none.failure = "grim printed no 8-bit PPM picture (" + std::to_string(grim.out.size()) + " bytes)";
        return none;
    }
    for (int i = 0; i < shot.width * shot.height; i++) {
        int r = in.get();
        int g = in.get();
        int b = in.get();
        shot.pixels.push_back({r, g, b});
    }
    if (!in) {
        screenshot none;
        none.failure = "grim's PPM picture ends before its last pixel";
        return none;
    }
    return shot;
}
