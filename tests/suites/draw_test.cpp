// draw_snake and the driver's per-snake frame step on SDL's real software
// renderer, drawing into a surface whose pixels the test reads back.
#include "animation.h"
#include "random_sequence.h"
#include "shape_checks.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct colour {
    int r, g, b, a;
    bool operator==(colour const &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream &operator<<(std::ostream &out, colour const &c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

class draw_snake_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 200, 200, 32, SDL_PIXELFORMAT_RGBA8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
        renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        // A grey background and a draw colour that draw_snake must replace.
        SDL_SetRenderDrawColor(renderer, 90, 90, 90, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawColor(renderer, 1, 2, 3, 4);
    }
    void TearDown() override
    {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    colour pixel(int x, int y) const
    {
        auto *row = static_cast<Uint8 const *>(surface->pixels) + y * surface->pitch;
        Uint32 value = reinterpret_cast<Uint32 const *>(row)[x];
        Uint8 r, g, b, a;
        SDL_GetRGBA(value, surface->format, &r, &g, &b, &a);
        return {r, g, b, a};
    }
    SDL_Surface *surface = nullptr;
    SDL_Renderer *renderer = nullptr;
};

TEST_F(draw_snake_test, outlines_each_bloc_in_its_own_colour)
{
    auto s = init_snake(20, 10, 60, 40);  // rows 10-70, 70-90, 90-105, 105-117
    // glibc's sequence of seed 7, mod 255, gives per bloc three draws, the
    // third for red, the second for green, the first for blue: 102 174 104,
    // 226 215 213, 176 7 180 and 223 170 1.
    std::array<colour, 4> const colours = {
        colour{104, 174, 102, 255},
        colour{213, 215, 226, 255},
        colour{180, 7, 176, 255},
        colour{1, 170, 223, 255},
    };
    seed_random_sequence(7);
    draw_snake(renderer, *s);

    // The left side of every bloc, half-way down, in that bloc's colour.
    int middles[4] = {40, 80, 97, 111};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE("bloc " + std::to_string(i));
        EXPECT_EQ(pixel(20, middles[i]), colours[i]);
        EXPECT_EQ(pixel(60, middles[i]), colours[i]);
        // Only the outline is drawn: inside stays as it was.
        EXPECT_EQ(pixel(40, middles[i]), (colour{90, 90, 90, 255}));
    }
    // The top edge is the head's; a joint belongs to the later bloc, drawn last.
    EXPECT_EQ(pixel(40, 10), colours[0]);
    EXPECT_EQ(pixel(40, 70), colours[1]);
    EXPECT_EQ(pixel(40, 117), colours[3]);
    EXPECT_EQ(pixel(40, 118), (colour{90, 90, 90, 255}));
    EXPECT_EQ(pixel(19, 40), (colour{90, 90, 90, 255}));
}

TEST_F(draw_snake_test, outlines_a_turned_bloc_along_its_slanted_edges)
{
    auto s = init_snake(100, 100, 40, 20);
    rotate_snake(0.2f, *s);  // head (100, 98), (92, 135), (111, 139), (119, 101)
    // Seed 3's first three draws, mod 255: 171 250 48.
    colour const head = {48, 250, 171, 255};
    seed_random_sequence(3);
    draw_snake(renderer, *s);
    EXPECT_EQ(pixel(100, 98), head);
    EXPECT_EQ(pixel(119, 101), head);
    EXPECT_EQ(pixel(96, 116), head);  // half-way from corner 0 to corner 1
    EXPECT_EQ(pixel(110, 120), (colour{90, 90, 90, 255}));
}

// Twelve draws whatever the shape, and the colour left at opaque black.
TEST_F(draw_snake_test, takes_twelve_draws_and_leaves_opaque_black)
{
    struct shape {
        std::int32_t h, w;
    };
    for (shape sh : {shape{60, 40}, shape{0, 40}, shape{60, 0}, shape{0, 0}}) {
        SCOPED_TRACE("h " + std::to_string(sh.h) + ", w " + std::to_string(sh.w));
        auto s = init_snake(5, 5, sh.h, sh.w);
        std::srand(11);
        for (int i = 0; i < 12; i++) {
            std::rand();
        }
        int thirteenth = std::rand();

        SDL_SetRenderDrawColor(renderer, 1, 2, 3, 4);
        seed_random_sequence(11);
        draw_snake(renderer, *s);
        EXPECT_EQ(take_random_value(), thirteenth);
        Uint8 r, g, b, a;
        SDL_GetRenderDrawColor(renderer, &r, &g, &b, &a);
        EXPECT_EQ((colour{r, g, b, a}), (colour{0, 0, 0, 255}));
    }
}

// One frame of one snake at the window's top-left corner, from the start of
// the sequence (srand(1), the sequence of a program that never seeds): the
// bend comes before the drift, and the turned corners that go negative are
// truncated toward zero. Drifting first, or flooring, moves the head's
// corner 0 to (7, 4).
TEST_F(draw_snake_test, animate_snake_bends_then_drifts_then_draws)
{
    // The sequence of seed 1 starts 1804289383 (odd: +0.2 radian),
    // 846930886 (dy 6), 1681692777 (dx 7), then the head's colour from
    // 1714636915, 1957747793 and 424238335 (mod 255: blue 85, green 83,
    // red 190); its sixteenth value is 1967513926.
    int const sixteenth = 1967513926;

    // Turned by +0.2 the head would store (0, -1), (-7, 35), (11, 39),
    // (19, 1); then it drifts by (7, 6).
    auto s = init_snake(0, 0, 40, 20);
    ASSERT_TRUE(s);
    seed_random_sequence(1);
    animate_snake(renderer, *s);
    EXPECT_EQ(take_random_value(), sixteenth);
    EXPECT_EQ(s->blocs[0]->corner, (corners{{{7, 5}, {0, 41}, {18, 45}, {26, 7}}}));
    expect_joined(*s);
    // Drawn where it ended up, in the colour of the three draws after dx.
    EXPECT_EQ(pixel(26, 7), (colour{190, 83, 85, 255}));
}

}  // namespace
