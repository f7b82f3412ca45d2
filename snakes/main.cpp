// snakes: prints the display's resolution, opens a window as large as the
// display and animates ten snakes for 50 frames, each bending, drifting right
// and down, and drawn in new random colours, 100 ms apart. It reads no input.
//
// Every random choice comes from the program's own copy of the unseeded
// rand() sequence, in a fixed order, so every run at a given display size
// plays the same animation, whatever the libraries in the process draw.
#include "animation.h"

#include <SDL2/SDL.h>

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

// SDL 2 falls back to its offscreen driver when no display can be opened:
// the animation would then play into nothing and end as a success. That
// driver counts only when it was asked for (SDL_VIDEODRIVER); otherwise this
// fails as SDL 3 does, with SDL's error set. Returns 0 or -1, as SDL does.
int check_display_driver()
{
    char const *driver = SDL_GetCurrentVideoDriver();
    char const *asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && SDL_strcasecmp(driver, "offscreen") == 0 && (asked == nullptr || *asked == '\0')) {
        SDL_SetError("No available video device");
        return -1;
    }
    return 0;
}

int main(int argc, char *argv[])
{
    (void)argc;
    (void)argv;
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;

    if (SDL_Init(SDL_INIT_VIDEO) != 0 || check_display_driver() != 0) {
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

    // Ten snakes at random places, before the first frame.
    std::array<std::unique_ptr<snake>, 10> snakes;
    for (auto &s : snakes) {
        s = place_random_snake(display_width, display_height);
        if (!s) {
            SDL_OutOfMemory();
            end_sdl(0, "ERROR SNAKE ALLOCATION", window, renderer);
        }
    }

    for (std::int32_t frame = 0; frame < 50; frame++) {
        // Each snake in table order bends, drifts and is drawn.
        for (auto &s : snakes) {
            animate_snake(renderer, *s);
        }
        // draw_snake left the colour at opaque black, so this clears to black.
        SDL_RenderPresent(renderer);
        SDL_Delay(100);
        SDL_RenderClear(renderer);
    }

    end_sdl(1, "Normal ending", window, renderer);
    return 0;
}
