// Shapes of the snakes animation: a bloc is a quadrilateral with integer
// corners, a snake is four blocs hanging one below the other. Blocs are
// moved, turned about the middle of their leading edge, and drawn as outlines.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

struct SDL_Renderer;

// One corner in window pixels: x to the right, y downwards.
struct point {
    std::int32_t x;
    std::int32_t y;
};

// Corners 0 (top left), 1 (bottom left), 2 (bottom right), 3 (top right) of a
// bloc as created. The leading edge runs 0 -> 3, the trailing edge 1 -> 2.
struct bloc {
    std::array<point, 4> corner;
};

// Head first. Each tail bloc's corners 0 and 3 are copies of corners 1 and 2
// of the bloc before it: the joints.
struct snake {
    std::array<std::unique_ptr<bloc>, 4> blocs;
};

// A new snake with the head's corner 0 at (x, y), head height h and width w;
// the tail blocs are h/3, h/4 and h/5 high. Null when memory runs out.
std::unique_ptr<snake> init_snake(std::int32_t x, std::int32_t y, std::int32_t h, std::int32_t w);

void move_bloc(std::int32_t dx, std::int32_t dy, bloc &b);
void move_snake(std::int32_t dx, std::int32_t dy, snake &s);

// Outlines every bloc in a colour from three random draws, then leaves
// the draw colour at opaque black.
void draw_snake(SDL_Renderer *renderer, snake const &s);

// Turns the bloc about the midpoint of its leading edge; a positive angle
// turns clockwise on screen.
void rotate_bloc(float angle, bloc &b);

// Turns every bloc, head first, then re-joins each tail bloc to the one before.
void rotate_snake(float angle, snake &s);

// An angle from 0 to 2 pi out of one random draw.
float random_angle_radian();
