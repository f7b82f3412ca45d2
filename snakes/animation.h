// The driver's per-snake steps of the snakes animation, each taking its
// random draws in the fixed order that makes every run the same.
#pragma once

#include "snake.h"

// A snake at a random place on a display of the given (positive) size: draws
// its width, head height, y and x, in that order. Null when memory runs out.
std::unique_ptr<snake> place_random_snake(std::int32_t display_width, std::int32_t display_height);

// One frame of one snake: draws the bend angle and bends it, draws dy then dx
// and moves it, then draws it (twelve draws of its own).
void animate_snake(SDL_Renderer *renderer, snake &s);
