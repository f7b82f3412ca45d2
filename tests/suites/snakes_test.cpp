// The real snakes program, run as a child process: headless with SDL's
// offscreen driver, through the test-only SDL layer where SDL has to be made
// to fail or to report a given display size, and in an Xvfb X server.
#include "golden.h"
#include "program_run.h"
#include "xserver.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

std::string const snakes = SNAKES_PATH;

// The display size that the layer saw SDL (or itself) report.
std::string reported_block(program_result const &r)
{
    auto modes = calls_named(r.calls, "SDL_GetCurrentDisplayMode 0 -> ");
    int w = 0;
    int h = 0;
    if (modes.size() != 1 || std::sscanf(modes[0].c_str(), "SDL_GetCurrentDisplayMode 0 -> %d %d", &w, &h) != 2) {
        return "(no display mode reported)";
    }
    return resolution_block(w, h);
}

std::map<std::string, std::string> headless(std::map<std::string, std::string> more = {})
{
    more.emplace("SDL_VIDEODRIVER", "offscreen");
    return more;
}

TEST(snakes_run, prints_the_resolution_and_plays_five_seconds_without_a_word)
{
    // No layer here: the program alone against the real SDL.
    auto r = run_program(snakes, headless(), false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_GE(r.seconds, 5.0);

    // The offscreen driver's display mode, as SDL reports it to anyone.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0) << SDL_GetError();
    SDL_Quit();
    EXPECT_EQ(r.out, resolution_block(mode.w, mode.h));
}

// Each way start-up can fail: the line logged, what was printed, what was
// released, and the status.
TEST(snakes_run, reports_each_start_up_failure_and_exits_with_1)
{
    struct failure {
        char const *name;
        std::map<std::string, std::string> settings;
        std::string message;
        std::string error;  // SDL's error text, where the test knows it
        bool block_printed;
        std::vector<std::string> released;  // the calls after the error is fetched
    };
    std::vector<std::string> const quit = {"SDL_Quit"};
    std::vector<std::string> const window_and_quit = {"SDL_DestroyWindow", "SDL_Quit"};
    std::vector<std::string> const everything = {"SDL_DestroyRenderer", "SDL_DestroyWindow", "SDL_Quit"};
    std::vector<failure> failures = {
        {"an unknown video driver fails SDL_Init",
         {{"SDL_VIDEODRIVER", "no-such-driver"}},
         "ERROR SDL INIT",
         "",
         false,
         quit},
        // With no display and no driver asked for, SDL 2 would take its
        // offscreen driver and play into nothing; it fails as SDL 3 does.
        {"no display, and no driver asked for",
         {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
         "ERROR SDL INIT",
         "No available video device",
         false,
         quit},
        {"the dummy driver has no OpenGL for the window",
         {{"SDL_VIDEODRIVER", "dummy"}},
         "ERROR WINDOW CREATION",
         "",
         true,
         quit},
        {"the renderer fails", headless({{"LAYER_FAIL", "SDL_CreateRenderer"}}), "ERROR RENDERER CREATION",
         "SDL_CreateRenderer made to fail by the test layer", true, window_and_quit},
        {"the display mode cannot be read", headless({{"LAYER_FAIL", "SDL_GetCurrentDisplayMode"}}),
         "ERROR DISPLAY MODE", "SDL_GetCurrentDisplayMode made to fail by the test layer", false, quit},
        {"a display 0 pixels wide", headless({{"LAYER_DISPLAY", "0x1080"}}), "ERROR DISPLAY MODE",
         "display size is 0 x 1080", false, quit},
        {"a display of negative height", headless({{"LAYER_DISPLAY", "1920x-1"}}), "ERROR DISPLAY MODE",
         "display size is 1920 x -1", false, quit},
        {"no memory for the first snake", headless({{"LAYER_FAIL_NEW", "1"}}), "ERROR SNAKE ALLOCATION",
         "Out of memory", true, everything},
        {"no memory for a bloc of snake 4", headless({{"LAYER_FAIL_NEW", "23"}}), "ERROR SNAKE ALLOCATION",
         "Out of memory", true, everything},
    };
    for (auto const &f : failures) {
        SCOPED_TRACE(f.name);
        auto r = run_program(snakes, f.settings);
        EXPECT_EQ(r.status, 1);
        std::string error = fetched_error(r);
        if (!f.error.empty()) {
            EXPECT_EQ(error, f.error);
        }
        EXPECT_EQ(r.err, "INFO: " + f.message + " : " + error + "\n");
        EXPECT_EQ(r.out, f.block_printed ? reported_block(r) : "");

        // One line, through a fixed format, logged before anything is released.
        auto logged = calls_named(r.calls, "SDL_Log");
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0], "SDL_Log \"%s\" " + as_traced(f.message + " : " + error + "\n"));
        auto fetched = std::find(r.calls.begin(), r.calls.end(), "SDL_GetError -> " + error);
        ASSERT_NE(fetched, r.calls.end());
        ASSERT_NE(fetched + 1, r.calls.end());
        EXPECT_EQ(*(fetched + 1), logged[0]);
        EXPECT_EQ(std::vector<std::string>(fetched + 2, r.calls.end()), f.released);
        EXPECT_TRUE(calls_named(r.calls, "SDL_RenderPresent").empty());
    }
}

// In a real X server the window carries its title and covers the display.
TEST(snakes_in_x, opens_a_titled_window_as_large_as_the_display)
{
    xserver x = start_xserver(1280, 720);
    ASSERT_NE(x.connection, nullptr) << "Xvfb did not start";
    // Looked for once the first frame is presented: by then the renderer
    // exists, and the window with it is the one that stays.
    auto run = start_program(snakes, {{"DISPLAY", x.display}, {"SDL_VIDEODRIVER", "x11"}});
    bool presented = wait_for_call(run, "SDL_RenderPresent", 30);
    Window window = presented ? find_window(x, "Premier dessin", 10) : 0;
    XWindowAttributes attributes{};
    bool found = window != 0 && XGetWindowAttributes(x.connection, window, &attributes);
    auto r = finish_program(run);
    stop_xserver(x);

    ASSERT_TRUE(presented) << "snakes never presented a frame; it " << r.status;
    ASSERT_TRUE(found) << "no window titled \"Premier dessin\" appeared";
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 720);
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, resolution_block(1280, 720));
    EXPECT_EQ(r.err, "");
}

// Under a real X server, with the GL driver the x11 renderer takes, a new
// user's first run (no shader cache made yet) plays the golden animation, and
// so it does with a library in the process taking values from rand().
TEST(snakes_in_x, plays_the_golden_animation_on_a_first_run)
{
    xserver x = start_xserver(1920, 1080);
    ASSERT_NE(x.connection, nullptr) << "Xvfb did not start";
    for (bool rand_taken : {false, true}) {
        SCOPED_TRACE(rand_taken ? "with a library taking values from rand()" : "alone");
        std::map<std::string, std::string> settings = {
            {"DISPLAY", x.display}, {"SDL_VIDEODRIVER", "x11"}, {"LAYER_NO_DELAY", "1"}};
        if (rand_taken) {
            settings["LAYER_TAKE_RAND"] = "1";
        }
        auto r = run_program(snakes, settings);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        expect_golden_trace(r.calls, "snakes-1920x1080.trace");
    }
    stop_xserver(x);
}

}  // namespace
