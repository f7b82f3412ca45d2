// The shapes, their movement and their turning, against worked examples.
#include "random_sequence.h"
#include "shape_checks.h"
#include "snake.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

bloc make_bloc(corners c)
{
    return bloc{c};
}

// With either angle the cosine is about 0.98007 and the sine about 0.19867 in size; the expected
// corners below depend on these exact single-precision values.
float const plus = 0.2f;
float const minus = -0.2f;

TEST(init_snake, builds_the_worked_example)
{
    auto s = init_snake(100, 50, 30, 10);
    // Stops the test here if no snake was made, since the lines below dereference it.
    ASSERT_TRUE(s);
    // Corners run from 0 at the start of the leading edge, 1 and 2 along the trailing edge, to 3
    // back on the leading edge. A head 30 high gives tails of 10, 7 (7.5 cut) and 6, so the
    // trailing edges lie at y = 80, 90, 97 and 103.
    std::array<corners, 4> expected = {{
        {{{100, 50}, {100, 80}, {110, 80}, {110, 50}}},
        {{{100, 80}, {100, 90}, {110, 90}, {110, 80}}},
        {{{100, 90}, {100, 97}, {110, 97}, {110, 90}}},
        {{{100, 97}, {100, 103}, {110, 103}, {110, 97}}},
    }};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE("bloc " + std::to_string(i));
        EXPECT_EQ(s->blocs[i]->corner, expected[i]);
    }
    expect_joined(*s);
}

// Every tail height comes from the head's height, truncated toward zero.
TEST(init_snake, tail_heights_follow_the_head)
{
    struct row {
        std::int32_t h;
        std::array<std::int32_t, 3> tails;
    };
    // The tails match h / 3, h / 4 and h / 5. The row for -7 tells truncation from rounding down,
    // which would give -3, -2 and -2.
    std::array<row, 8> rows = {{
        {0, {0, 0, 0}},
        {1, {0, 0, 0}},
        {2, {0, 0, 0}},
        {3, {1, 0, 0}},
        {4, {1, 1, 0}},
        {5, {1, 1, 1}},
        {199, {66, 49, 39}},
        {-7, {-2, -1, -1}},
    }};
    for (auto const &r : rows) {
        SCOPED_TRACE("h = " + std::to_string(r.h));
        auto s = init_snake(10, 20, r.h, 7);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->blocs[0]->corner[1].y - s->blocs[0]->corner[0].y, r.h);
        for (int i = 1; i < 4; i++) {
            bloc const &b = *s->blocs[i];
            // Both sides are measured, so a bloc whose edges are not parallel fails even if one
            // side has the right height.
            EXPECT_EQ(b.corner[1].y - b.corner[0].y, r.tails[i - 1]);
            EXPECT_EQ(b.corner[2].y - b.corner[3].y, r.tails[i - 1]);
            EXPECT_EQ(b.corner[3].x - b.corner[0].x, 7);
        }
        expect_joined(*s);
    }
    auto tallest = init_snake(0, 0, 199, 49);
    // From y = 0 the heights add up: 199 + 66 + 49 + 39 = 353.
    EXPECT_EQ(tallest->blocs[3]->corner[1].y, 353);
}

TEST(init_snake, degenerate_sizes_collapse_onto_a_row_a_column_or_a_point)
{
    auto flat = init_snake(30, 40, 0, 12);
    auto thin = init_snake(30, 40, 60, 0);
    auto dot = init_snake(30, 40, 0, 0);
    for (auto const &b : flat->blocs) {
        // The outer parentheses keep the preprocessor from splitting the braced list at its commas
        // into extra macro arguments.
        EXPECT_EQ(b->corner, (corners{{{30, 40}, {30, 40}, {42, 40}, {42, 40}}}));
    }
    for (auto const &b : thin->blocs) {
        for (point p : b->corner) {
            EXPECT_EQ(p.x, 30);
        }
    }
    EXPECT_EQ(thin->blocs[3]->corner[1], (point{30, 40 + 60 + 20 + 15 + 12}));
    for (auto const &b : dot->blocs) {
        EXPECT_EQ(b->corner, (corners{{{30, 40}, {30, 40}, {30, 40}, {30, 40}}}));
    }
}

TEST(move, translates_every_corner_and_keeps_the_joints_of_a_snake)
{
    auto s = init_snake(100, 50, 30, 10);
    // Moving changes a snake in place, so a second one built from the same arguments serves as the
    // untouched reference.
    auto before = init_snake(100, 50, 30, 10);
    move_snake(0, 0, *s);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s->blocs[i]->corner, before->blocs[i]->corner);
    }
    move_snake(7, -3, *s);
    for (int i = 0; i < 4; i++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(s->blocs[i]->corner[c],
                      (point{before->blocs[i]->corner[c].x + 7, before->blocs[i]->corner[c].y - 3}));
        }
    }
    expect_joined(*s);

    // One bloc moved on its own comes apart from its neighbours.
    move_bloc(2, 0, *s->blocs[1]);
    // Bloc 1 sits between two neighbours, so moving it alone opens the joint on each side;
    // move_bloc does not rejoin anything.
    EXPECT_NE(s->blocs[1]->corner[0], s->blocs[0]->corner[1]);
    EXPECT_NE(s->blocs[2]->corner[0], s->blocs[1]->corner[1]);
}

// Each row: a bloc, an angle, the corners stored after one turn.
TEST(rotate_bloc, stores_the_worked_corners)
{
    struct row {
        char const *name;
        corners before;
        float angle;
        // Coordinates are cut to integers after the turn, so turning back need not restore the
        // start: in the last row corner 0 ends at (99, 99), not (100, 100).
        corners after;
    };
    corners const head = {{{100, 100}, {100, 140}, {120, 140}, {120, 100}}};
    corners const tall = {{{100, 100}, {100, 159}, {136, 159}, {136, 100}}};
    // The expected corners fit a turn about the middle of the leading edge, here (10, 0), with y
    // worked out from the x already turned. For corner 1 at +0.2, the offset (-10, 40) gives x =
    // -9.80 - 7.95 = -17.75, stored as -7 once 10 is added; then y = -17.75 * 0.19867 + 39.20 =
    // 35.67, stored as 35. Using the old x would give 37.
    corners const origin = {{{0, 0}, {0, 40}, {20, 40}, {20, 0}}};
    // A lopsided shape, so that angle 0 is shown to keep any corners as they are, not just those
    // of a rectangle.
    corners const wide = {{{5, 1070}, {3, 1079}, {1919, 1079}, {1900, 1060}}};
    std::array<row, 7> rows = {{
        {"head, +0.2", head, plus, {{{100, 98}, {92, 135}, {111, 139}, {119, 101}}}},
        {"head, -0.2", head, minus, {{{100, 101}, {108, 139}, {127, 135}, {119, 98}}}},
        // Corner 2's y is 159 - 2^-17 before the pivot is added back; the
        // single-precision sum rounds it to 159, not down to 158.
        {"tie at 159, +0.2", tall, plus, {{{100, 96}, {88, 151}, {123, 159}, {135, 103}}}},
        {"tie at 159, -0.2", tall, minus, {{{100, 103}, {112, 159}, {147, 151}, {135, 96}}}},
        {"negative results truncate toward zero", origin, plus, {{{0, -1}, {-7, 35}, {11, 39}, {19, 1}}}},
        {"angle 0", wide, 0.0f, wide},
        {"head turned back by -0.2",
         {{{100, 98}, {92, 135}, {111, 139}, {119, 101}}},
         minus,
         {{{99, 99}, {99, 136}, {118, 136}, {119, 99}}}},
    }};
    for (auto const &r : rows) {
        SCOPED_TRACE(r.name);
        bloc b = make_bloc(r.before);
        rotate_bloc(r.angle, b);
        EXPECT_EQ(b.corner, r.after);
    }
}

TEST(rotate_snake, turns_every_bloc_and_rejoins_the_tail)
{
    auto s = init_snake(100, 100, 40, 20);
    rotate_snake(plus, *s);
    // Each bloc turns about its own leading edge, then a tail bloc's corners 0 and 3 are replaced
    // by corners 1 and 2 of the bloc before. Bloc 1 alone would have corner 0 at (100, 138);
    // rejoining makes it (92, 135), while its trailing corners keep their turned places.
    std::array<corners, 4> expected = {{
        {{{100, 98}, {92, 135}, {111, 139}, {119, 101}}},
        {{{92, 135}, {97, 150}, {117, 154}, {111, 139}}},
        {{{97, 150}, {98, 160}, {117, 164}, {117, 154}}},
        {{{98, 160}, {98, 168}, {118, 172}, {117, 164}}},
    }};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE("bloc " + std::to_string(i));
        EXPECT_EQ(s->blocs[i]->corner, expected[i]);
    }
    expect_joined(*s);
}

TEST(rotate_snake, by_zero_rejoins_a_broken_snake_and_changes_nothing_else)
{
    auto s = init_snake(100, 100, 40, 20);
    move_bloc(5, 6, *s->blocs[2]);
    rotate_snake(0.0f, *s);
    expect_joined(*s);
    // Rejoining overwrites leading corners only. The trailing edge of bloc 2 keeps its shift, from
    // (100, 163) to (105, 169), and bloc 3 stretches to meet it.
    EXPECT_EQ(s->blocs[2]->corner[1], (point{105, 169}));
    EXPECT_EQ(s->blocs[2]->corner[2], (point{125, 169}));
    EXPECT_EQ(s->blocs[0]->corner, (corners{{{100, 100}, {100, 140}, {120, 140}, {120, 100}}}));
}

TEST(random_angle_radian, takes_one_draw_and_scales_it_to_two_pi)
{
    // glibc's sequence for seed 1 (the unseeded one) starts 1804289383,
    // 846930886; the first, as a float, is 1804289408, and
    // 1804289408 / 2^31 * 2 * pi is 5.2790551 in single precision.
    seed_random_sequence(1);
    float angle = random_angle_radian();
    EXPECT_EQ(angle, 5.279055118560791f);
    // Getting the second value of the sequence here proves that the angle used up exactly one
    // draw.
    EXPECT_EQ(take_random_value(), 846930886);
    for (int i = 0; i < 1000; i++) {
        float a = random_angle_radian();
        EXPECT_GE(a, 0.0f);
        // The bound is inclusive because a draw close to 2^31 rounds up to 2^31 as a float, which
        // gives the whole of two pi.
        EXPECT_LE(a, 6.2831855f);
    }
}

}  // namespace
