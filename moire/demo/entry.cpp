// The executable's entry. Elsewhere SDL 1.2 brings an entry wrapper that prepares SDL and then
// calls the program's main; on this platform it has none, so this file is that wrapper: SDL
// initialised with the no-parachute flag alone, SDL_Quit registered for exit, and DemoMain's
// result as exit status. The demo's main is DemoMain, kept in the demo library so that tests
// can run it too.
//
// Around it, what a user expects of a program on a Unix desktop:
// - SIGINT and SIGTERM end it through the normal tear-down (the video mode is restored), and
//   then by the signal itself, so the shell reports 130 or 143;
// - a lost X connection ends it at once with one line on standard error and status 1;
// - when SDL, left to choose, picks a video driver that shows nothing, it says so and how to
//   choose one, and ends with status 1 instead of running unseen.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>

#include "moire/demo/demo.h"
#include "moire/demo/options.h"
#include "moire/sdl/sdldpy.h"
#include "moire/sdl/sdlkbd.h"
#include "moire_version.h"

namespace {
constexpr const char kHelp[] =
    "Usage: moire [--fps N] [--window]\n"
    "Full-screen moire demo: three sliding checkerboards, a circling logo and a scroller.\n"
    "It runs as fast as the machine allows unless --fps paces it.\n"
    "It reads font8x8.ppm from the working directory: in the source tree run it from data/\n"
    "(make demo does); the installed moire starts it in its data folder, share/moire.\n"
    "SDL_VIDEODRIVER chooses SDL's video driver (x11, wayland, ...); by default SDL picks one.\n"
    "\n"
    "Keys:\n"
    "  Escape, q, Q   quit\n"
    "  space          end the pass of the frame loop; a new one starts at once\n"
    "\n"
    "Options:\n"
    "  --fps N        show N frames a second (0 to 1000; 0, the default: unpaced)\n"
    "  --window       show the 640x400 picture in a window instead of full screen\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0 after a quit key; 1 when there is no display to show the demo on, the 640x400\n"
    "  video mode cannot be set or the display goes away; 2 for a bad option; 130 and 143\n"
    "  after SIGINT and SIGTERM.\n";

// A command line the demo does not understand, as for the other moire programs.
constexpr int kUsageStatus = 2;

volatile std::sig_atomic_t gSignal = 0;

void onStopSignal(int signal) {
    gSignal = signal;
    SDLKBDRequestQuit();
}

// SIGINT and SIGTERM end the demo like its quit key. A signal that the parent set to be
// ignored (a background job of a shell without job control) stays ignored, as SDL itself
// leaves such a signal alone. Set before SDL starts, so SDL keeps its hands off both.
void catchStopSignals() {
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

// Called by the display when the X server goes away: nothing can be shown or torn down.
void onDisplayLost() {
    static constexpr char kLine[] = "moire: lost the connection to the display\n";
    (void)!write(STDERR_FILENO, kLine, sizeof kLine - 1);
    _exit(EXIT_FAILURE);
}

// A file descriptor sent to /dev/null for as long as this lives, then given back.
class Quiet {
  public:
    explicit Quiet(int fd) : fd_(fd) {
        std::fflush(nullptr);
        saved_ = dup(fd_);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, fd_);
            close(null);
        }
    }
    ~Quiet() {
        std::fflush(nullptr);
        if (saved_ < 0) return;
        dup2(saved_, fd_);
        close(saved_);
    }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

  private:
    int fd_;
    int saved_ = -1;
};

// When SDL_VIDEODRIVER is unset, starts the video the way the first mode would and refuses a
// driver that shows nothing. True to go on.
bool haveDisplay() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') return true;
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    const char* driver = "";
    {
        // A text driver draws on standard output from the start; when that is not a terminal,
        // what it draws before it is refused must not land in the user's file. Drivers that
        // SDL tries and passes over may complain on standard error; the one line below says
        // what matters.
        std::optional<Quiet> quietOutput;
        if (!terminal) quietOutput.emplace(STDOUT_FILENO);
        const Quiet quietErrors(STDERR_FILENO);
        // A failure to start is left to the mode change, which reports it with SDL's reason.
        driver = SDLDPYStartVideo();
        if (*driver == '\0' || !SDLDPYDriverShowsNothing(driver, terminal)) return true;
        SDLDPYStopVideo();
    }
    std::fprintf(stderr,
                 "moire: no display to show the demo on (SDL chose its %s video driver); run it "
                 "on a desktop or choose a driver with SDL_VIDEODRIVER, e.g. SDL_VIDEODRIVER=x11\n",
                 driver);
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    // Options are read, and help or the version answered, before anything of SDL starts.
    DemoOptions options;
    std::string reason;
    switch (DemoParseOptions(argc, argv, &options, &reason)) {
        case DemoCommand::Help:
            std::fputs(kHelp, stdout);
            return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
        case DemoCommand::Version:
            std::printf("moire (moire) %s\n%s", kMoireVersion, kMoireLicenceNote);
            return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
        case DemoCommand::Usage:
            std::fprintf(stderr, "moire: %s (see moire --help)\n", reason.c_str());
            return kUsageStatus;
        case DemoCommand::Run:
            break;
    }
    DemoSetOptions(options);
    catchStopSignals();
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "moire: cannot initialise SDL: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    std::atexit(SDL_Quit);
    if (!haveDisplay()) return EXIT_FAILURE;
    SDLDPYSetLostHandler(onDisplayLost);
    const int status = DemoMain(argc, argv);
    if (gSignal != 0) {
        // Torn down like a quit; now end by the signal, as the one who sent it expects.
        SDL_Quit();
        std::fflush(nullptr);
        std::signal(gSignal, SIG_DFL);
        std::raise(gSignal);
        return 128 + gSignal;
    }
    return status;
}
