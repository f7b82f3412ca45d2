// A test-only layer, preloaded (LD_PRELOAD) between a program and the real
// SDL2. The 17 SDL calls defined below pass through here to the real
// library: every call of the programs but SDL_GetCurrentVideoDriver,
// SDL_SetError and SDL_OutOfMemory, which go to SDL directly. On the way the
// layer can
//   LAYER_TRACE=file      append one line per call, with its arguments, to file
//   LAYER_FAIL=a,b        make the named calls fail (null or -1, with an SDL error)
//   LAYER_DISPLAY=WxH     report a display mode of W x H pixels
//   LAYER_NO_DELAY=1      record SDL_Delay without sleeping
//   LAYER_FAIL_NEW=N      make the program's Nth nothrow operator new give null
//   LAYER_CAPTURE=dir     save each presented frame as dir/frame-NNN.ppm
//   LAYER_TAKE_RAND=1     call the C library's rand() when loaded, when the
//                         renderer is made and at every present, as a GL
//                         driver may
// Calls SDL makes inside itself do not come through here.
#include "trace_text.h"

#include <SDL2/SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

namespace {

template <typename F> F real(char const *name)
{
    void *f = dlsym(RTLD_NEXT, name);
    if (f == nullptr) {
        std::fprintf(stderr, "sdl_layer: no real %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}
#define REAL(name) real<decltype(&name)>(#name)

void trace(std::string const &line)
{
    static int fd = -2;
    if (fd == -2) {
        char const *path = std::getenv("LAYER_TRACE");
        fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (fd >= 0) {
        std::string out = line + "\n";
        ssize_t written = write(fd, out.data(), out.size());
        (void)written;
    }
}

std::string join(std::initializer_list<long long> const &values)
{
    std::string out;
    for (long long v : values) {
        out += " " + std::to_string(v);
    }
    return out;
}

// True (and the SDL error set) when LAYER_FAIL names this call.
bool made_to_fail(char const *name)
{
    char const *list = std::getenv("LAYER_FAIL");
    if (list == nullptr) {
        return false;
    }
    std::string names = std::string(",") + list + ",";
    if (names.find(std::string(",") + name + ",") == std::string::npos) {
        return false;
    }
    REAL(SDL_SetError)("%s made to fail by the test layer", name);
    return true;
}

void fake_display(SDL_DisplayMode *mode)
{
    char const *size = std::getenv("LAYER_DISPLAY");
    int w = 0;
    int h = 0;
    if (size != nullptr && std::sscanf(size, "%dx%d", &w, &h) == 2) {
        mode->w = w;
        mode->h = h;
    }
}

int report_mode(char const *name, int index, SDL_DisplayMode *mode, int result)
{
    if (result == 0) {
        fake_display(mode);
        trace(std::string(name) + join({index}) + " ->" + join({mode->w, mode->h}));
    } else {
        trace(std::string(name) + join({index}) + " -> " + std::to_string(result));
    }
    return result;
}

// Whether an address lies in the main program rather than in a library.
bool in_main_program(void const *address)
{
    struct query {
        ElfW(Addr) address;
        bool found;
    } q{reinterpret_cast<ElfW(Addr)>(address), false};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *qq = static_cast<query *>(data);
            for (int i = 0; i < info->dlpi_phnum; i++) {
                ElfW(Phdr) const &ph = info->dlpi_phdr[i];
                ElfW(Addr) start = info->dlpi_addr + ph.p_vaddr;
                if (ph.p_type == PT_LOAD && qq->address >= start && qq->address < start + ph.p_memsz) {
                    qq->found = true;
                }
            }
            return 1;  // the first object listed is the main program
        },
        &q);
    return q.found;
}

// Takes a value from the C library's rand(), whose state the whole process
// shares, when LAYER_TAKE_RAND asks for it.
void take_from_rand()
{
    char const *take = std::getenv("LAYER_TAKE_RAND");
    if (take != nullptr && std::strcmp(take, "1") == 0) {
        int value = std::rand();
        (void)value;
    }
}

// Loaded into the process before the program starts.
__attribute__((constructor)) void take_from_rand_when_loaded()
{
    take_from_rand();
}

}  // namespace

extern "C" {

int SDL_Init(Uint32 flags)
{
    trace("SDL_Init" + join({flags}));
    return made_to_fail("SDL_Init") ? -1 : REAL(SDL_Init)(flags);
}

int SDL_InitSubSystem(Uint32 flags)
{
    trace("SDL_InitSubSystem" + join({flags}));
    return made_to_fail("SDL_InitSubSystem") ? -1 : REAL(SDL_InitSubSystem)(flags);
}

void SDL_Quit(void)
{
    trace("SDL_Quit");
    REAL(SDL_Quit)();
}

int SDL_GetCurrentDisplayMode(int index, SDL_DisplayMode *mode)
{
    int result = made_to_fail("SDL_GetCurrentDisplayMode") ? -1 : REAL(SDL_GetCurrentDisplayMode)(index, mode);
    return report_mode("SDL_GetCurrentDisplayMode", index, mode, result);
}

int SDL_GetDesktopDisplayMode(int index, SDL_DisplayMode *mode)
{
    int result = made_to_fail("SDL_GetDesktopDisplayMode") ? -1 : REAL(SDL_GetDesktopDisplayMode)(index, mode);
    return report_mode("SDL_GetDesktopDisplayMode", index, mode, result);
}

SDL_Window *SDL_CreateWindow(char const *title, int x, int y, int w, int h, Uint32 flags)
{
    trace("SDL_CreateWindow \"" + as_traced(title) + "\"" + join({x, y, w, h, flags}));
    return made_to_fail("SDL_CreateWindow") ? nullptr : REAL(SDL_CreateWindow)(title, x, y, w, h, flags);
}

void SDL_DestroyWindow(SDL_Window *window)
{
    trace("SDL_DestroyWindow");
    REAL(SDL_DestroyWindow)(window);
}

SDL_Renderer *SDL_CreateRenderer(SDL_Window *window, int index, Uint32 flags)
{
    trace("SDL_CreateRenderer" + join({index, flags}));
    take_from_rand();
    return made_to_fail("SDL_CreateRenderer") ? nullptr : REAL(SDL_CreateRenderer)(window, index, flags);
}

void SDL_DestroyRenderer(SDL_Renderer *renderer)
{
    trace("SDL_DestroyRenderer");
    REAL(SDL_DestroyRenderer)(renderer);
}

int SDL_SetRenderDrawColor(SDL_Renderer *renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    trace("SDL_SetRenderDrawColor" + join({r, g, b, a}));
    return REAL(SDL_SetRenderDrawColor)(renderer, r, g, b, a);
}

int SDL_RenderClear(SDL_Renderer *renderer)
{
    trace("SDL_RenderClear");
    return REAL(SDL_RenderClear)(renderer);
}

int SDL_RenderDrawLine(SDL_Renderer *renderer, int x1, int y1, int x2, int y2)
{
    trace("SDL_RenderDrawLine" + join({x1, y1, x2, y2}));
    return REAL(SDL_RenderDrawLine)(renderer, x1, y1, x2, y2);
}

int SDL_RenderFillRect(SDL_Renderer *renderer, SDL_Rect const *rect)
{
    trace("SDL_RenderFillRect" + (rect ? join({rect->x, rect->y, rect->w, rect->h}) : std::string(" null")));
    return REAL(SDL_RenderFillRect)(renderer, rect);
}

// Reads back what is about to be presented and writes it as a binary PPM.
static void capture_frame(SDL_Renderer *renderer, char const *dir)
{
    static int frame = 0;
    int w = 0;
    int h = 0;
    if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
        return;
    }
    std::string pixels(static_cast<std::size_t>(w) * h * 3, '\0');
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, pixels.data(), w * 3) != 0) {
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%03d.ppm", frame++);
    if (FILE *out = std::fopen((std::string(dir) + name).c_str(), "wb")) {
        std::fprintf(out, "P6\n%d %d\n255\n", w, h);
        std::fwrite(pixels.data(), 1, pixels.size(), out);
        std::fclose(out);
    }
}

void SDL_RenderPresent(SDL_Renderer *renderer)
{
    trace("SDL_RenderPresent");
    take_from_rand();
    if (char const *dir = std::getenv("LAYER_CAPTURE")) {
        capture_frame(renderer, dir);
    }
    REAL(SDL_RenderPresent)(renderer);
}

void SDL_Delay(Uint32 ms)
{
    trace("SDL_Delay" + join({ms}));
    char const *skip = std::getenv("LAYER_NO_DELAY");
    if (skip == nullptr || std::strcmp(skip, "1") != 0) {
        REAL(SDL_Delay)(ms);
    }
}

char const *SDL_GetError(void)
{
    char const *text = REAL(SDL_GetError)();
    trace(std::string("SDL_GetError -> ") + as_traced(text));
    return text;
}

void SDL_Log(char const *fmt, ...)
{
    char text[4096];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    trace("SDL_Log \"" + as_traced(fmt) + "\" " + as_traced(text));
    va_start(args, fmt);
    SDL_LogMessageV(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_INFO, fmt, args);
    va_end(args);
}

}  // extern "C"

// Only the program's own nothrow allocations are counted, so that what SDL
// or a GL driver allocates cannot shift the count.
void *operator new(std::size_t size, std::nothrow_t const &) noexcept
{
    static long count = 0;
    char const *fail_at = std::getenv("LAYER_FAIL_NEW");
    if (fail_at != nullptr && in_main_program(__builtin_return_address(0))) {
        count++;
        if (count == std::atol(fail_at)) {
            trace("operator new " + std::to_string(count) + " -> made to fail");
            return nullptr;
        }
    }
    // The next definition is the C++ runtime's, or a sanitizer's that keeps
    // track of what is allocated with new.
    using nothrow_new = void *(*)(std::size_t, std::nothrow_t const &) noexcept;
    // Its mangled name spells size_t: unsigned long (m) or unsigned int (j).
    static auto next =
        real<nothrow_new>(std::is_same_v<std::size_t, unsigned long> ? "_ZnwmRKSt9nothrow_t" : "_ZnwjRKSt9nothrow_t");
    return next(size, std::nothrow);
}
