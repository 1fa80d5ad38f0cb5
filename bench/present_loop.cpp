// moire-present-loop: the bare SDL 1.2 presentation loop that the demo's frame rate is held
// against. It sets a full-screen video mode of W × H (default 640 × 400, the demo's picture; on
// a larger screen, the screen's size) at the display's depth, makes one frame of that size in
// the screen's own format, and then repeats what a frame costs at the least: lock the screen,
// copy the ready frame into it row by row, unlock, update, poll events.
//
//   moire-present-loop [--seconds N] [--size WxH]
//
// Runs N seconds (default: until SIGINT or SIGTERM), then ends with status 0 and prints the
// frames shown and their rate. bench/fps.sh runs it beside the demo.
#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
volatile std::sig_atomic_t gStop = 0;

void onSignal(int) {
    gStop = 1;
}

constexpr std::uint32_t kVideoFlags = SDL_FULLSCREEN | SDL_ANYFORMAT | SDL_HWSURFACE;
}  // namespace

int main(int argc, char** argv) {
    double seconds = 0;
    int width = 640, height = 400;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 < argc && std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[i + 1]);
        } else if (i + 1 < argc && std::strcmp(argv[i], "--size") == 0 &&
                   std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 && width > 0 &&
                   height > 0 && width <= 16384 && height <= 16384) {
        } else {
            std::fputs("usage: moire-present-loop [--seconds N] [--size WxH]\n", stderr);
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "moire-present-loop: cannot initialise SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* screen = SDL_SetVideoMode(width, height, 0, kVideoFlags);
    if (screen == nullptr) {
        std::fprintf(stderr, "moire-present-loop: cannot set the video mode: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_WM_SetCaption("ORVA4018", "ORVA4018");

    // The ready frame: a colour ramp, converted once into the screen's format.
    std::vector<std::uint32_t> rgb(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x + y) & 0xFF));
    SDL_Surface* wrapped = SDL_CreateRGBSurfaceFrom(rgb.data(), width, height, 32, width * 4,
                                                    0xFF0000, 0xFF00, 0xFF, 0);
    SDL_Surface* ready = wrapped != nullptr ? SDL_DisplayFormat(wrapped) : nullptr;
    if (ready == nullptr) {
        std::fprintf(stderr, "moire-present-loop: cannot make the frame: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    const int rowBytes = width * screen->format->BytesPerPixel;

    const auto start = std::chrono::steady_clock::now();
    long frames = 0;
    while (gStop == 0) {
        if (SDL_LockSurface(screen) == 0) {
            for (int y = 0; y < height; ++y)
                std::memcpy(static_cast<std::uint8_t*>(screen->pixels) + y * screen->pitch,
                            static_cast<const std::uint8_t*>(ready->pixels) + y * ready->pitch,
                            static_cast<std::size_t>(rowBytes));
            SDL_UnlockSurface(screen);
        }
        if ((screen->flags & SDL_DOUBLEBUF) != 0) {
            SDL_Flip(screen);
        } else {
            SDL_UpdateRect(screen, 0, 0, 0, 0);
        }
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
        ++frames;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > 0 && elapsed >= seconds) break;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SDL_FreeSurface(ready);
    SDL_FreeSurface(wrapped);
    SDL_Quit();
    std::printf("moire-present-loop: %ld frames in %.2f s, %.0f frames/s\n", frames, elapsed,
                elapsed > 0 ? frames / elapsed : 0.0);
    return 0;
}
