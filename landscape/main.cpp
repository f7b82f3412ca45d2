// landscape: opens a resizable 1000 x 700 window "Tarvenne" in the middle of
// the desktop and shows one fixed scene for two seconds: a light-green sky, a
// dark-green ground strip over the bottom third, a white tower with a red top
// and one brown blade. It reads no input and draws only once.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

// SDL 2 falls back to its offscreen driver when no display can be opened:
// the scene would then be shown to nobody and end as a success. That driver
// counts only when it was asked for (SDL_VIDEODRIVER); otherwise this fails
// as SDL 3 does, with SDL's error set. Returns 0 or -1, as SDL does.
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
    int window_width = 1000;
    int window_height = 700;

    // The desktop size is needed before SDL_Init, to place the window; the
    // subsystem start's own result is not checked, the query's is, and a
    // driver that shows nothing fails as a query without a display does.
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_DisplayMode mode;
    if (check_display_driver() != 0 || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        SDL_Log("SDL_GetDesktopDisplayMode failed: %s", SDL_GetError());
        return 1;
    }
    int display_width = mode.w;
    int display_height = mode.h;

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Log("Error : SDL initialisation - %s\n", SDL_GetError());
        exit(EXIT_FAILURE);
    }

    // Centred by plain integer arithmetic: a desktop smaller than the window
    // gives a negative place, passed on as it is.
    int window_x = (display_width - window_width) / 2;
    int window_y = (display_height - window_height) / 2;
    window = SDL_CreateWindow("Tarvenne", window_x, window_y, window_width, window_height, SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        SDL_Log("Error : SDL window 1 creation - %s\n", SDL_GetError());
        SDL_Quit();
        exit(EXIT_FAILURE);
    }

    SDL_Renderer *renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) {
        fprintf(stderr, "Erreur d'initialisation de la SDL : %s\n", SDL_GetError());
        SDL_Quit();
        exit(EXIT_FAILURE);
    }

    // The scene is laid out from the window's nominal size alone, never from
    // the desktop or a resize. Each step covers what it overlaps.
    SDL_Rect rect;

    // Sky: the whole window.
    SDL_SetRenderDrawColor(renderer, 157, 224, 144, 255);
    SDL_RenderClear(renderer);

    // Ground: the bottom third, reaching the bottom edge exactly.
    SDL_SetRenderDrawColor(renderer, 49, 150, 29, 255);
    rect.w = window_width;
    rect.h = window_height / 3;
    rect.x = 0;
    rect.y = window_height - window_height / 3;
    SDL_RenderFillRect(renderer, &rect);

    // Tower: centred, its base 150 pixels above the bottom edge.
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    rect.w = 150;
    rect.h = 250;
    rect.x = (window_width - rect.w) / 2;
    rect.y = window_height - rect.h - 150;
    SDL_RenderFillRect(renderer, &rect);

    // Red top, sitting directly on the tower.
    SDL_SetRenderDrawColor(renderer, 255, 0, 0, 255);
    rect.w = 150;
    rect.h = 50;
    rect.x = (window_width - rect.w) / 2;
    rect.y = window_height - rect.h - 400;
    SDL_RenderFillRect(renderer, &rect);

    // The blade: from the top's top-left corner, found again from what the
    // last rectangle left, towards the upper left.
    int pale_1_x = 50;
    int pale_1_y = 50;
    SDL_SetRenderDrawColor(renderer, 163, 82, 2, 255);
    SDL_RenderDrawLine(renderer, (window_width - rect.w) / 2, window_height - rect.h - 400, pale_1_x, pale_1_y);

    // Show it once, for two seconds. The renderer goes with its window.
    SDL_RenderPresent(renderer);
    SDL_Delay(2000);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
