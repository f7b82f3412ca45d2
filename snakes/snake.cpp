// Creating, moving, turning and drawing snakes.
//
// The turn is computed in fixed precisions (single-precision corners, pivot
// and offsets; double-precision cosine, sine, products and sums) so that every
// build of the program gives the very same integer corners.
#include "snake.h"

#include "random_sequence.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <new>

std::unique_ptr<snake> init_snake(std::int32_t x, std::int32_t y, std::int32_t h, std::int32_t w)
{
    std::unique_ptr<snake> s(new (std::nothrow) snake);
    if (!s) {
        return nullptr;
    }
    for (int i = 0; i < 4; i++) {
        s->blocs[i].reset(new (std::nothrow) bloc);
        if (!s->blocs[i]) {
            return nullptr;
        }
        bloc &b = *s->blocs[i];
        if (i == 0) {
            b.corner[0] = {x, y};
            b.corner[1] = {x, y + h};
            b.corner[2] = {x + w, y + h};
            b.corner[3] = {x + w, y};
        } else {
            // Every tail height comes from the head's: h/3, h/4, h/5.
            std::int32_t d = h / (i + 2);
            bloc const &before = *s->blocs[i - 1];
            b.corner[0] = before.corner[1];
            b.corner[3] = before.corner[2];
            b.corner[1] = {b.corner[0].x, b.corner[0].y + d};
            b.corner[2] = {b.corner[3].x, b.corner[3].y + d};
        }
    }
    return s;
}

void move_bloc(std::int32_t dx, std::int32_t dy, bloc &b)
{
    for (point &p : b.corner) {
        p.x += dx;
        p.y += dy;
    }
}

void move_snake(std::int32_t dx, std::int32_t dy, snake &s)
{
    for (auto &b : s.blocs) {
        move_bloc(dx, dy, *b);
    }
}

void draw_snake(SDL_Renderer *renderer, snake const &s)
{
    for (auto const &b : s.blocs) {
        // Three draws, each its own statement so that their order is fixed;
        // modulo 255, so no channel ever reaches 255.
        int first = take_random_value() % 255;
        int second = take_random_value() % 255;
        int third = take_random_value() % 255;
        SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(third), static_cast<Uint8>(second),
                               static_cast<Uint8>(first), 255);
        for (int i = 0; i < 4; i++) {
            point const &from = b->corner[i];
            point const &to = b->corner[(i + 1) % 4];
            SDL_RenderDrawLine(renderer, from.x, from.y, to.x, to.y);
        }
        // The frame's clear relies on this: it clears in the colour left here.
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    }
}

void rotate_bloc(float angle, bloc &b)
{
    std::array<float, 4> x;
    std::array<float, 4> y;
    for (int i = 0; i < 4; i++) {
        x[i] = static_cast<float>(b.corner[i].x);
        y[i] = static_cast<float>(b.corner[i].y);
    }
    float px = (x[0] + x[3]) / 2.0f;
    float py = (y[0] + y[3]) / 2.0f;
    double c = std::cos(static_cast<double>(angle));
    double s = std::sin(static_cast<double>(angle));

    std::array<point, 4> turned;
    for (int i = 0; i < 4; i++) {
        float ox = x[i] - px;
        float oy = y[i] - py;
        // The y offset is built from the x offset already turned, not from
        // the one before the step: this is what makes a bloc shrink a little
        // with every turn.
        float tx = static_cast<float>(c * static_cast<double>(ox) - s * static_cast<double>(oy));
        float ty = static_cast<float>(s * static_cast<double>(tx) + c * static_cast<double>(oy));
        float nx = tx + px;
        float ny = ty + py;
        // Conversion to an integer truncates toward zero.
        turned[i] = {static_cast<std::int32_t>(nx), static_cast<std::int32_t>(ny)};
    }
    b.corner = turned;
}

void rotate_snake(float angle, snake &s)
{
    for (int i = 0; i < 4; i++) {
        bloc &b = *s.blocs[i];
        rotate_bloc(angle, b);
        if (i > 0) {
            bloc const &before = *s.blocs[i - 1];
            b.corner[0] = before.corner[1];
            b.corner[3] = before.corner[2];
        }
    }
}

float random_angle_radian()
{
    int r = take_random_value();
    float half = static_cast<float>(r) / 2147483648.0f;
    float turns = half + half;
    return static_cast<float>(static_cast<double>(turns) * 3.141592653589793);
}
