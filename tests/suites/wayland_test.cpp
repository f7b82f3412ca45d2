// Both real programs on a real Wayland compositor (sway, headless, started
// by each test with floating windows), with SDL's Wayland driver: how they
// end, what snakes prints and how large its window is at two output sizes,
// both titles, landscape's place, size and pixels, and the whole golden
// animation with the output's own size.
#include "compositor.h"
#include "golden.h"
#include "program_run.h"

#include <gtest/gtest.h>

namespace {

std::map<std::string, std::string> on(compositor const &c, std::map<std::string, std::string> more = {})
{
    more.emplace("SDL_VIDEODRIVER", "wayland");
    more.emplace("WAYLAND_DISPLAY", c.display);
    more.emplace("XDG_RUNTIME_DIR", c.runtime_dir);
    more.emplace("DISPLAY", "");
    // The test compositor draws with pixman and offers its clients no GPU.
    // Mesa's software driver is chosen outright: left to itself, a recent
    // Mesa first looks for the compositor's GPU and then tries Zink, and says
    // so on the program's standard error, which the tests read.
    more.emplace("LIBGL_ALWAYS_SOFTWARE", "1");
    return more;
}

// The window is looked for once the first frame is presented, and must
// cover the output, whose size is also what snakes prints.
TEST(snakes_in_wayland, opens_a_titled_window_as_large_as_the_output)
{
    for (auto [width, height] : {std::pair{1280, 720}, std::pair{1024, 600}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        compositor c = start_compositor(width, height);
        ASSERT_TRUE(c.failure.empty()) << c.failure;
        auto run = start_program(SNAKES_PATH, on(c));
        bool presented = wait_for_call(run, "SDL_RenderPresent", 30);
        wayland_window w = presented ? find_wayland_window(c, "Premier dessin", 10) : wayland_window{};
        auto r = finish_program(run);
        stop_compositor(c);

        ASSERT_TRUE(presented) << "snakes never presented a frame; it " << r.status << ": " << r.err;
        EXPECT_EQ(w.title, "Premier dessin") << "no window titled \"Premier dessin\" appeared. " << w.failure;
        EXPECT_EQ(w.x, 0);
        EXPECT_EQ(w.y, 0);
        EXPECT_EQ(w.width, width);
        EXPECT_EQ(w.height, height);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, resolution_block(width, height));
        EXPECT_EQ(r.err, "");
    }
}

// The display size comes from the compositor's output, not from the layer.
TEST(snakes_in_wayland, plays_the_golden_animation)
{
    compositor c = start_compositor(1920, 1080);
    ASSERT_TRUE(c.failure.empty()) << c.failure;
    auto r = run_program(SNAKES_PATH, on(c, {{"LAYER_NO_DELAY", "1"}}));
    stop_compositor(c);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, resolution_block(1920, 1080));
    EXPECT_EQ(r.err, "");
    expect_golden_trace(r.calls, "snakes-1920x1080.trace");
}

// A floating window is centred by sway, which on a 1920 x 1080 output is
// where landscape asks for it.
TEST(landscape_in_wayland, shows_the_scene_centred_for_two_seconds)
{
    compositor c = start_compositor(1920, 1080);
    ASSERT_TRUE(c.failure.empty()) << c.failure;
    auto run = start_program(LANDSCAPE_PATH, on(c));
    bool presented = wait_for_call(run, "SDL_RenderPresent", 30);
    wayland_window w = presented ? find_wayland_window(c, "Tarvenne", 10) : wayland_window{};
    screenshot shot;
    if (!w.title.empty()) {
        // Wait for the one present to reach the output, then take the picture.
        for (int i = 0; i < 150; i++) {
            shot = take_wayland_screenshot(c, w);
            if (shows_landscape_picture(shot)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    auto r = finish_program(run);
    stop_compositor(c);

    ASSERT_TRUE(presented) << "landscape never presented its picture; it " << r.status << ": " << r.err;
    ASSERT_EQ(w.title, "Tarvenne") << "no window titled \"Tarvenne\" appeared. " << w.failure;
    EXPECT_EQ(w.x, 460);
    EXPECT_EQ(w.y, 190);
    EXPECT_EQ(w.width, 1000);
    EXPECT_EQ(w.height, 700);
    expect_landscape_picture(shot);
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(r.seconds, 2.0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

}  // namespace
