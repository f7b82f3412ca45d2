// What one frame of snakes costs the program itself: bending, moving and
// drawing the ten snakes into SDL's software renderer at 1920 x 1080. One
// iteration plays the whole 50-frame animation from freshly made snakes, the
// way the program does; the "frame" counter gives the time per frame.
#include "animation.h"
#include "random_sequence.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

static void fifty_frames(benchmark::State &state)
{
    int const display_width = 1920;
    int const display_height = 1080;
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, display_width, display_height, 32, SDL_PIXELFORMAT_RGBA8888);
    SDL_Renderer *renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (auto _ : state) {
        // Set-up, as in the program: the same draws, the same snakes.
        state.PauseTiming();
        seed_random_sequence(1);
        std::array<std::unique_ptr<snake>, 10> snakes;
        for (auto &s : snakes) {
            s = place_random_snake(display_width, display_height);
        }
        state.ResumeTiming();

        for (int frame = 0; frame < 50; frame++) {
            for (auto &s : snakes) {
                animate_snake(renderer, *s);
            }
            // The lines are drawn when the renderer's queue is flushed. The
            // clear is left out: it is the renderer's work, not the frame's.
            SDL_RenderFlush(renderer);
        }
    }
    state.counters["frame"] =
        benchmark::Counter(50.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
BENCHMARK(fifty_frames)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
