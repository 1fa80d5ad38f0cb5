// The executable's entry. Elsewhere SDL 1.2 brings an entry wrapper that prepares SDL and then
// calls the program's main; on this platform it has none, so this file is that wrapper: SDL
// initialised with the no-parachute flag alone (no subsystem: the display starts the video
// with its first mode), SDL_Quit registered for exit, and DemoMain's result as exit status.
// The demo's main is DemoMain, kept in the demo library so that tests can run it too.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "demo/demo.h"

namespace {
constexpr const char kHelp[] =
    "usage: moire\n"
    "Full-screen moire demo: three sliding checkerboards, a circling logo and a scroller.\n"
    "Reads font8x8.ppm from the working directory (run it from data/).\n"
    "Keys: Escape, q or Q quit; space starts a new pass of the frame loop.\n"
    "Exit status: 0 after a quit key, 1 when no 640x400 video mode can be set.\n";
}  // namespace

int main(int argc, char** argv) {
    // The demo itself takes no arguments and ignores any; only a request for help is answered,
    // before anything of SDL starts.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return EXIT_SUCCESS;
    }
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "moire: cannot initialise SDL: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    std::atexit(SDL_Quit);
    return DemoMain(argc, argv);
}
