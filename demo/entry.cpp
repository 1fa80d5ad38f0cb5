// The executable's entry. Elsewhere SDL 1.2 brings an entry wrapper that prepares SDL and then
// calls the program's main; on this platform it has none, so this file is that wrapper: SDL
// initialised with the no-parachute flag alone (no subsystem: the display starts the video
// with its first mode), SDL_Quit registered for exit, and DemoMain's result as exit status.
// The demo's main is DemoMain, kept in the demo library so that tests can run it too.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "demo/demo.h"

int main(int argc, char** argv) {
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "moire: cannot initialise SDL: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    std::atexit(SDL_Quit);
    return DemoMain(argc, argv);
}
