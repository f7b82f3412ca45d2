// snakes: prints the display's resolution, opens a window as large as the
// display and animates ten snakes for 50 frames, each bending, drifting right
// and down, and drawn in new random colours, 100 ms apart. It reads no input.
//
// Every random choice comes from the unseeded std::rand() sequence, in a fixed
// order, so every run at a given display size plays the same animation.
#include "snake.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Leaves SDL: on a failure (ok == 0) logs "message : SDL error" and ends the
// process with status 1; otherwise returns once everything is released.
void end_sdl(char ok, char const *msg, SDL_Window *window, SDL_Renderer *renderer)
{
    if (!ok) {
        // Fetch the error first: releasing anything may overwrite it.
        std::string line(msg, strnlen(msg, 250));
        line += " : ";
        line += SDL_GetError();
        line += "\n";
        SDL_Log("%s", line.c_str());
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    SDL_Quit();
    if (!ok) {
        std::exit(EXIT_FAILURE);
    }
}

int main(int argc, char *argv[])
{
    (void)argc;
    (void)argv;
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        end_sdl(0, "ERROR SDL INIT", window, renderer);
    }

    // The display size sizes the window and bounds the snakes' places, so it
    // has to be known and positive.
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0) {
        end_sdl(0, "ERROR DISPLAY MODE", window, renderer);
    }
    if (mode.w <= 0 || mode.h <= 0) {
        SDL_SetError("display size is %d x %d", mode.w, mode.h);
        end_sdl(0, "ERROR DISPLAY MODE", window, renderer);
    }
    std::int32_t display_width = mode.w;
    std::int32_t display_height = mode.h;
    std::printf("Résolution écran\n\tw : %d\n\th : %d\n", display_width, display_height);

    window = SDL_CreateWindow("Premier dessin", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, display_width,
                              display_height, SDL_WINDOW_OPENGL);
    if (window == nullptr) {
        end_sdl(0, "ERROR WINDOW CREATION", window, renderer);
    }
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
        end_sdl(0, "ERROR RENDERER CREATION", window, renderer);
    }

    // Ten snakes at random places: width, head height, y, then x.
    std::array<std::unique_ptr<snake>, 10> snakes;
    for (auto &s : snakes) {
        std::int32_t w = std::rand() % 50;
        std::int32_t h = std::rand() % 200;
        std::int32_t y = std::rand() % display_height;
        std::int32_t x = std::rand() % display_width;
        s = init_snake(x, y, h, w);
        if (!s) {
            SDL_OutOfMemory();
            end_sdl(0, "ERROR SNAKE ALLOCATION", window, renderer);
        }
    }

    for (std::int32_t frame = 0; frame < 50; frame++) {
        for (auto &s : snakes) {
            // Bend by -0.2 radian on an even draw, +0.2 on an odd one.
            std::int32_t k = std::rand() % 2 + 1;
            float angle = static_cast<float>(0.2 * std::pow(-1.0, k));
            rotate_snake(angle, *s);

            // Drift right and down, dy drawn before dx.
            std::int32_t dy = std::rand() % 10;
            std::int32_t dx = std::rand() % 10;
            move_snake(dx, dy, *s);

            draw_snake(renderer, *s);
        }
        // draw_snake left the colour at opaque black, so this clears to black.
        SDL_RenderPresent(renderer);
        SDL_Delay(100);
        SDL_RenderClear(renderer);
    }

    end_sdl(1, "Normal ending", window, renderer);
    return 0;
}
