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
#include "moire_version.h"

namespace {
constexpr const char kHelp[] =
    "Usage: moire\n"
    "Full-screen moire demo: three sliding checkerboards, a circling logo and a scroller.\n"
    "It reads font8x8.ppm from the working directory: in the source tree run it from data/\n"
    "(make demo does); the installed moire starts it in its data folder, share/moire.\n"
    "\n"
    "Keys:\n"
    "  Escape, q, Q   quit\n"
    "  space          end the pass of the frame loop; a new one starts at once\n"
    "\n"
    "Options:\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0 after a quit key, 1 when no 640x400 video mode can be set.\n";
}  // namespace

int main(int argc, char** argv) {
    // The demo itself takes no arguments and ignores any; only a request for help or for the
    // version is answered, before anything of SDL starts.
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("moire (moire) %s\n%s", kMoireVersion, kMoireLicenceNote);
        return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "moire: cannot initialise SDL: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    std::atexit(SDL_Quit);
    return DemoMain(argc, argv);
}
