// The executable's entry. On Linux SDL 1.2 brings no entry wrapper, so this file is that
// wrapper: SDL initialised with the no-parachute flag alone, SDL_Quit registered for exit, and
// DemoMain's result as exit status. On Windows SDL's own wrapper (SDLmain) comes first: it
// sends standard output and standard error to stdout.txt and stderr.txt beside the program,
// deletes each at exit if it stayed empty, and calls this main under the name SDL_main (SDL's
// header renames it); starting SDL a second time here changes nothing. The demo's main is
// DemoMain, kept in the demo library so that tests can run it too.
//
// Around it, what a user expects of a program on a desktop (the system's part is in
// platform_internal.h):
// - SIGINT and SIGTERM end it through the normal tear-down (the video mode is restored), and
//   then by the signal itself, so the shell reports 130 or 143;
// - a lost X connection ends it at once with one line on standard error and status 1;
// - when SDL, left to choose, picks a video driver that shows nothing, it says so and how to
//   choose one, and ends with status 1 instead of running unseen;
// - with no display, no SDL_VIDEODRIVER named and standard output a terminal, it shows the
//   demo in that terminal (--terminal) rather than through one of SDL's text drivers; there the
//   session catches the signals (SIGHUP too) and the demo ends by the one that stopped it.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "moire/cli/cli.h"
#include "moire/demo/demo.h"
#include "moire/demo/options_internal.h"
#include "moire/demo/platform_internal.h"
#include "moire/sdl/sdldpy.h"
#include "moire/sdl/sdlkbd.h"
#include "moire/term/term.h"

namespace {
constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// The demo's --help around the lines that differ between systems (platform_internal.h).
constexpr const char kAbout[] =
    "Usage: moire [--fps N] [--window] [--scale N|fit] [--palette P] [--terminal]\n"
    "             [--frame N] [--still]\n"
    "Full-screen moire demo: three sliding checkerboards, a circling logo and a scroller.\n"
    "It runs as fast as the machine allows unless --fps paces it. The 640x400 picture is\n"
    "shown at the largest whole factor that fits the screen, centred on black, unless\n"
    "--scale says otherwise; its palette is drawn at random unless --palette picks it.\n"
    "--terminal shows the 80x50 text screen in the terminal instead, a character a cell; a\n"
    "smaller terminal shows the middle, or below 38 lines two text rows to a line in\n"
    "blocks, and says so on top.\n";

constexpr const char kKeys[] =
    "\n"
    "Keys:\n"
    "  Escape, q, Q      quit (closing the window does too)\n"
    "  space             end the pass of the frame loop; a new one starts at once\n";

void printHelp() {
    std::printf(
        "%s%s%s\nOptions:\n%s\nExit status:\n%s", kAbout, kPlatformHelpFiles, kKeys,
        cli::OptionHelp(std::span<const cli::Option<DemoOptions>>(kDemoOptionTable)).c_str(),
        kPlatformHelpStatus);
}

volatile std::sig_atomic_t gSignal = 0;

void onStopSignal(int signal) {
    gSignal = signal;
    SDLKBDRequestQuit();
}

// Called by the display when the X server goes away: nothing can be shown or torn down.
void onDisplayLost() {
    static constexpr char kLine[] = "moire: lost the connection to the display\n";
    PlatformAbort(kLine, sizeof kLine - 1);
}

// A standard stream sent to the null device for as long as this lives, then given back.
class Quiet {
  public:
    explicit Quiet(int fd) : fd_(fd), saved_(PlatformSilence(fd)) {}
    ~Quiet() { PlatformRestore(fd_, saved_); }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

  private:
    int fd_;
    int saved_;
};

// When SDL_VIDEODRIVER is unset, starts the video the way the first mode would and refuses a
// driver that shows nothing. True to go on.
bool haveDisplay() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') return true;
    const bool terminal = PlatformOutputIsTerminal();
    const char* driver = "";
    {
        // A text driver draws on standard output from the start; when that is not a terminal,
        // what it draws before it is refused must not land in the user's file. Drivers that
        // SDL tries and passes over may complain on standard error; the one line below says
        // what matters.
        std::optional<Quiet> quietOutput;
        if (!terminal) quietOutput.emplace(kStandardOutput);
        const Quiet quietErrors(kStandardError);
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

// With no SDL_VIDEODRIVER named, no display and standard output a terminal, the terminal is
// where the demo can be seen: SDL would pick one of its text drivers, which dither the pixels.
bool terminalIsTheScreen() {
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen != nullptr && *chosen != '\0') return false;
    return !PlatformHasDisplay() && PlatformOutputIsTerminal();
}

int run(int argc, char** argv) {
    // Options are read, and help or the version answered, before anything of SDL starts.
    DemoOptions options;
    if (const auto answer = DemoReadCommandLine(
            std::span<char* const>(argv, static_cast<std::size_t>(argc)), &options, printHelp)) {
        return *answer;
    }
    if (!options.terminal) options.terminal = terminalIsTheScreen();
    DemoSetOptions(options);
    // Set before SDL starts, so SDL keeps its hands off both signals.
    PlatformCatchStopSignals(onStopSignal);
    // In the terminal SDL starts no subsystem: only its clock paces the frames.
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "moire: cannot initialise SDL: %s\n", SDL_GetError());
        return EXIT_FAILURE;
    }
    std::atexit(SDL_Quit);
    if (!options.terminal) {
        if (!haveDisplay()) return EXIT_FAILURE;
        SDLDPYSetLostHandler(onDisplayLost);
    }
    int status = DemoMain(argc, argv);
    // The terminal's session caught the signals while it lasted, Ctrl+C among them.
    const int signal = gSignal != 0 ? gSignal : options.terminal ? TERMStopSignal() : 0;
    if (signal != 0) {
        // Torn down like a quit; now end by the signal, as the one who sent it expects.
        SDL_Quit();
        std::fflush(nullptr);
        PlatformEndBySignal(signal);
        return 128 + signal;
    }
    if (options.terminal && TERMWentAway()) {
        std::fprintf(stderr, "moire: the terminal went away\n");
        status = EXIT_FAILURE;
    }
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    // A demo that could not start has said why on standard error; where nobody sees that
    // stream, the system's way to tell the user comes on top.
    if (status == cli::kExitFailed || status == cli::kExitUsage) PlatformTellFailure();
    return status;
}
