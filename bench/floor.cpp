// The floor against which a program's whole-process cost is measured: it
// makes the very SDL calls that the program made in a recorded run, with the
// same arguments and pauses, and computes nothing of its own.
#include <SDL2/SDL.h>

// Rows of a table, pulled in by the REPLAYED_CALLS include, drive one loop in main, and a switch
// turns each row into a real SDL call. The row order is the call order, so creation must come
// before use and destruction. Enumerators carry the SDL function names because trace_to_source
// writes "op::" followed by the traced name; a traced call without an enumerator here stops the
// build.
enum class op {
    SDL_Init,
    SDL_InitSubSystem,
    SDL_GetCurrentDisplayMode,
    SDL_GetDesktopDisplayMode,
    SDL_CreateWindow,
    SDL_CreateRenderer,
    SDL_SetRenderDrawColor,
    SDL_RenderClear,
    SDL_RenderDrawLine,
    SDL_RenderFillRect,
    SDL_RenderPresent,
    SDL_Delay,
    SDL_DestroyRenderer,
    SDL_DestroyWindow,
    SDL_Quit,
};

struct replayed_call {
    op what;
    // Meaning depends on the call, and unused places are 0: a 100 ms pause is {op::SDL_Delay, 100,
    // 0, 0, 0, 0}. Braces reject a constant that does not fit an int.
    int a, b, c, d, e;
};

#include REPLAYED_CALLS

int main(int argc, char *argv[])
{
    (void)argc;
    (void)argv;
    // Pointers differ between runs, so the handles come from this run's own create calls.
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_DisplayMode mode;
    SDL_Rect rect;
    for (replayed_call const &c : calls) {
        switch (c.what) {
        case op::SDL_Init:
            SDL_Init(static_cast<Uint32>(c.a));
            break;
        case op::SDL_InitSubSystem:
            SDL_InitSubSystem(static_cast<Uint32>(c.a));
            break;
        case op::SDL_GetCurrentDisplayMode:
            SDL_GetCurrentDisplayMode(0, &mode);
            break;
        case op::SDL_GetDesktopDisplayMode:
            SDL_GetDesktopDisplayMode(0, &mode);
            break;
        case op::SDL_CreateWindow:
            // A row holds only integers, so the title comes from the generated window_title.
            window = SDL_CreateWindow(window_title, c.a, c.b, c.c, c.d, static_cast<Uint32>(c.e));
            break;
        case op::SDL_CreateRenderer:
            renderer = SDL_CreateRenderer(window, c.a, static_cast<Uint32>(c.b));
            break;
        case op::SDL_SetRenderDrawColor:
            SDL_SetRenderDrawColor(renderer, static_cast<Uint8>(c.a), static_cast<Uint8>(c.b), static_cast<Uint8>(c.c),
                                   static_cast<Uint8>(c.d));
            break;
        case op::SDL_RenderClear:
            SDL_RenderClear(renderer);
            break;
        case op::SDL_RenderDrawLine:
            SDL_RenderDrawLine(renderer, c.a, c.b, c.c, c.d);
            break;
        case op::SDL_RenderFillRect:
            // Order is x, y, width, height: landscape's ground is 0, 467, 1000, 233.
            rect = {c.a, c.b, c.c, c.d};
            SDL_RenderFillRect(renderer, &rect);
            break;
        case op::SDL_RenderPresent:
            SDL_RenderPresent(renderer);
            break;
        case op::SDL_Delay:
            SDL_Delay(static_cast<Uint32>(c.a));
            break;
        case op::SDL_DestroyRenderer:
            SDL_DestroyRenderer(renderer);
            break;
        case op::SDL_DestroyWindow:
            SDL_DestroyWindow(window);
            break;
        case op::SDL_Quit:
            SDL_Quit();
            break;
        }
    }
    return 0;
}
