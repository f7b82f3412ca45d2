// The real landscape program, run as a child process: through the test-only
// SDL layer for its calls and the failures that SDL cannot be made to have,
// headless with SDL's own drivers, and in an Xvfb X server for its window and
// its pixels.
#include "program_run.h"
#include "xserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

std::string const landscape = LANDSCAPE_PATH;

std::map<std::string, std::string> headless(std::map<std::string, std::string> more = {})
{
    more.emplace("SDL_VIDEODRIVER", "offscreen");
    more.emplace("LAYER_NO_DELAY", "1");
    return more;
}

// The scene's calls, the same on every desktop.
std::vector<std::string> const scene = {
    "SDL_SetRenderDrawColor 157 224 144 255",
    "SDL_RenderClear",
    "SDL_SetRenderDrawColor 49 150 29 255",
    "SDL_RenderFillRect 0 467 1000 233",
    "SDL_SetRenderDrawColor 255 255 255 255",
    "SDL_RenderFillRect 425 300 150 250",
    "SDL_SetRenderDrawColor 255 0 0 255",
    "SDL_RenderFillRect 425 250 150 50",
    "SDL_SetRenderDrawColor 163 82 2 255",
    "SDL_RenderDrawLine 425 250 50 50",
    "SDL_RenderPresent",
    "SDL_Delay 2000",
    "SDL_DestroyWindow",
    "SDL_Quit",
};

TEST(landscape_run, makes_its_calls_in_order_and_never_destroys_the_renderer)
{
    auto r = run_program(landscape, headless({{"LAYER_DISPLAY", "1920x1080"}}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::vector<std::string> expected = {
        "SDL_InitSubSystem 32",
        "SDL_GetDesktopDisplayMode 0 -> 1920 1080",
        "SDL_Init 32",
        "SDL_CreateWindow \"Tarvenne\" 460 190 1000 700 32",
        "SDL_CreateRenderer -1 2",
    };
    expected.insert(expected.end(), scene.begin(), scene.end());
    EXPECT_EQ(r.calls, expected);
}

// The window is centred by truncating integer arithmetic, with no clamping;
// the scene stays the same whatever the desktop.
TEST(landscape_run, centres_the_window_on_any_desktop)
{
    struct row {
        char const *desktop;
        int x, y;
    };
    for (row const &d : {row{"1920x1080", 460, 190}, row{"800x600", -100, -50}, row{"999x700", 0, 0},
                         row{"1001x701", 0, 0}, row{"1000x699", 0, 0}}) {
        SCOPED_TRACE(d.desktop);
        auto r = run_program(landscape, headless({{"LAYER_DISPLAY", d.desktop}}));
        EXPECT_EQ(r.status, 0);
        auto created = calls_named(r.calls, "SDL_CreateWindow");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0],
                  "SDL_CreateWindow \"Tarvenne\" " + std::to_string(d.x) + " " + std::to_string(d.y) + " 1000 700 32");
        ASSERT_GE(r.calls.size(), scene.size());
        EXPECT_EQ(std::vector<std::string>(r.calls.end() - scene.size(), r.calls.end()), scene);
    }
}

// Each start-up failure: its message and channel, its clean-up, its status.
TEST(landscape_run, reports_each_start_up_failure_and_exits_with_1)
{
    struct failure {
        char const *name;
        std::map<std::string, std::string> settings;
        std::string format;              // the fixed text, with %s for SDL's error
        bool logged;                     // through SDL_Log, otherwise on standard error
        std::vector<std::string> after;  // the calls after the message
    };
    std::vector<std::string> const nothing = {};
    std::vector<std::string> const quit = {"SDL_Quit"};
    std::vector<failure> failures = {
        // The subsystem start fails unchecked; the query after it fails.
        {"an unknown video driver",
         {{"SDL_VIDEODRIVER", "no-such-driver"}},
         "SDL_GetDesktopDisplayMode failed: %s",
         true,
         nothing},
        // With no display and no driver asked for, SDL 2 would take its
        // offscreen driver and show the scene to nobody; it fails as SDL 3
        // does, before the query.
        {"no display, and no driver asked for",
         {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
         "SDL_GetDesktopDisplayMode failed: %s",
         true,
         nothing},
        {"SDL_Init fails", headless({{"LAYER_FAIL", "SDL_Init"}}), "Error : SDL initialisation - %s\n", true, nothing},
        {"the window fails", headless({{"LAYER_FAIL", "SDL_CreateWindow"}}), "Error : SDL window 1 creation - %s\n",
         true, quit},
        // The dummy driver has no OpenGL: SDL 2 then has no accelerated
        // renderer for it, and SDL 3 (under sdl2-compat), which would give
        // its software one, is asked for a renderer that does not exist.
        {"the renderer fails",
         {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_RENDER_DRIVER", "no-such-renderer"}},
         "Erreur d'initialisation de la SDL : %s\n",
         false,
         quit},
    };
    for (auto const &f : failures) {
        SCOPED_TRACE(f.name);
        auto r = run_program(landscape, f.settings);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        std::string error = fetched_error(r);
        std::string message = f.format;
        message.replace(message.find("%s"), 2, error);
        auto logged = calls_named(r.calls, "SDL_Log");
        auto fetched = std::find(r.calls.begin(), r.calls.end(), "SDL_GetError -> " + error);
        ASSERT_NE(fetched, r.calls.end());
        if (f.logged) {
            // SDL's log ends every message with one line feed of its own.
            std::string shown = message.back() == '\n' ? message : message + "\n";
            EXPECT_EQ(r.err, "INFO: " + shown);
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_EQ(logged[0], "SDL_Log \"" + as_traced(f.format) + "\" " + as_traced(message));
            ASSERT_NE(fetched + 1, r.calls.end());
            EXPECT_EQ(*(fetched + 1), logged[0]);
            EXPECT_EQ(std::vector<std::string>(fetched + 2, r.calls.end()), f.after);
        } else {
            EXPECT_EQ(r.err, message);
            EXPECT_TRUE(logged.empty());
            EXPECT_EQ(std::vector<std::string>(fetched + 1, r.calls.end()), f.after);
        }
        EXPECT_TRUE(calls_named(r.calls, "SDL_Destroy").empty());
        EXPECT_TRUE(calls_named(r.calls, "SDL_RenderPresent").empty());
    }
}

// In a real X server: the window's title, place, size and resizability, and
// the picture pixel by pixel at the edges of its parts.
TEST(landscape_in_x, shows_the_scene_centred_for_two_seconds)
{
    xserver x = start_xserver(1920, 1080);
    ASSERT_NE(x.connection, nullptr) << "Xvfb did not start";
    // The window SDL makes first is replaced by one with OpenGL when the
    // renderer is created, under the same title: look for the window only
    // once the picture is being presented, when the one that stays exists.
    auto run = start_program(landscape, {{"DISPLAY", x.display}, {"SDL_VIDEODRIVER", "x11"}});
    bool presented = wait_for_call(run, "SDL_RenderPresent", 30);
    Window window = presented ? find_window(x, "Tarvenne", 10) : 0;

    XWindowAttributes attributes{};
    XSizeHints hints{};
    long supplied = 0;
    bool hinted = false;
    screenshot shot;
    if (window != 0) {
        XGetWindowAttributes(x.connection, window, &attributes);
        hinted = XGetWMNormalHints(x.connection, window, &hints, &supplied) != 0;
        // Wait for the one present, then take the picture.
        for (int i = 0; i < 150; i++) {
            shot = take_screenshot(x, window);
            if (shows_landscape_picture(shot)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    auto r = finish_program(run);
    stop_xserver(x);

    ASSERT_TRUE(presented) << "landscape never presented its picture; it " << r.status;
    ASSERT_NE(window, 0u) << "no window titled \"Tarvenne\" appeared";
    EXPECT_EQ(attributes.x, 460);
    EXPECT_EQ(attributes.y, 190);
    EXPECT_EQ(attributes.width, 1000);
    EXPECT_EQ(attributes.height, 700);
    // Resizable: the size hints set no maximum.
    EXPECT_FALSE(hinted && (hints.flags & PMaxSize)) << "maximum " << hints.max_width << " x " << hints.max_height;

    ASSERT_EQ(shot.width, 1000);
    ASSERT_EQ(shot.height, 700);
    expect_landscape_picture(shot);

    EXPECT_EQ(r.status, 0);
    EXPECT_GE(r.seconds, 2.0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

}  // namespace
