// A private Xvfb X server for one test, and what the server can tell about a
// program's window: its title, place, size, size hints and pixels.
#pragma once

#include "picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

struct xserver {
    pid_t pid = -1;
    std::string display;  // such as ":5"
    Display *connection = nullptr;
};

inline void stop_xserver(xserver &x)
{
    if (x.connection != nullptr) {
        XCloseDisplay(x.connection);
        x.connection = nullptr;
    }
    if (x.pid > 0) {
        kill(x.pid, SIGTERM);
        waitpid(x.pid, nullptr, 0);
        x.pid = -1;
    }
}

// Starts Xvfb with one screen of width x height and connects to it. Xvfb
// picks a free display number itself and writes it to the pipe.
inline xserver start_xserver(int width, int height)
{
    xserver x;
    int fds[2];
    if (pipe(fds) != 0) {
        return x;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -noreset: the server would otherwise reset each time its last client
    // leaves, and refuse a client that connects then.
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char *> argv;
    for (auto &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    if (posix_spawnp(&x.pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
        x.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);

    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(fds[0]);
    if (x.pid > 0 && !number.empty()) {
        x.display = ":" + number;
        // A window may go away between listing it and asking about it (SDL
        // makes and drops windows of its own while it sets up OpenGL). Such
        // a request then simply fails, instead of ending the test process.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        x.connection = XOpenDisplay(x.display.c_str());
    }
    if (x.connection == nullptr) {
        // Not usable: stop it rather than leave it running.
        stop_xserver(x);
    }
    return x;
}

// The mapped top-level window with this title, waited for up to timeout.
inline Window find_window(xserver const &x, std::string const &title, double timeout_seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = DefaultRootWindow(x.connection);
        Window parent = 0;
        Window *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(x.connection, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && found == 0; i++) {
                char *name = nullptr;
                XWindowAttributes attributes;
                if (XFetchName(x.connection, children[i], &name) && name != nullptr) {
                    if (title == name && XGetWindowAttributes(x.connection, children[i], &attributes) &&
                        attributes.map_state == IsViewable) {
                        found = children[i];
                    }
                    XFree(name);
                }
            }
            if (children != nullptr) {
                XFree(children);
            }
        }
        if (found != 0) {
            return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

inline screenshot take_screenshot(xserver const &x, Window window)
{
    screenshot shot;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x.connection, window, &attributes)) {
        shot.failure = "the X server did not describe the window (XGetWindowAttributes failed)";
        return shot;
    }
    XImage *image = XGetImage(x.connection, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        shot.failure = "the X server gave no image of the window (XGetImage failed)";
        return shot;
    }
    shot.width = attributes.width;
    shot.height = attributes.height;
    for (int row = 0; row < shot.height; row++) {
        for (int col = 0; col < shot.width; col++) {
            unsigned long p = XGetPixel(image, col, row);
            shot.pixels.push_back({static_cast<int>((p & image->red_mask) >> 16),
                                   static_cast<int>((p & image->green_mask) >> 8),
                                   static_cast<int>(p & image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return shot;
}
