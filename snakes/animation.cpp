// The driver's per-snake steps. Every random draw is a statement of its own,
// so that no compiler can change their order.
#include "animation.h"
#include "random_sequence.h"

#include <cmath>

std::unique_ptr<snake> place_random_snake(std::int32_t display_width, std::int32_t display_height)
{
    std::int32_t w = take_random_value() % 50;
    std::int32_t h = take_random_value() % 200;
    std::int32_t y = take_random_value() % display_height;
    std::int32_t x = take_random_value() % display_width;
    return init_snake(x, y, h, w);
}

void animate_snake(SDL_Renderer *renderer, snake &s)
{
    // Bend by -0.2 radian on an even draw, +0.2 on an odd one.
    std::int32_t k = take_random_value() % 2 + 1;
    float angle = static_cast<float>(0.2 * std::pow(-1.0, k));
    rotate_snake(angle, s);

    // Drift right and down, dy drawn before dx.
    std::int32_t dy = take_random_value() % 10;
    std::int32_t dx = take_random_value() % 10;
    move_snake(dx, dy, s);

    draw_snake(renderer, s);
}
