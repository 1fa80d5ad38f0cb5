// The demo entry's system services on Linux and other POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "moire/demo/platform_internal.h"

void PlatformCatchStopSignals(void (*onStop)(int signal)) {
    for (const int signal : {SIGINT, SIGTERM}) {
        // A background job of a shell without job control starts with SIGINT ignored; SDL
        // itself leaves such a signal alone, and so does the demo.
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onStop;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

void PlatformEndBySignal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool PlatformOutputIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

bool PlatformHasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

void PlatformAbort(const char* text, std::size_t size) {
    (void)!write(STDERR_FILENO, text, size);
    _exit(EXIT_FAILURE);
}

int PlatformSilence(int fd) {
    std::fflush(nullptr);
    const int saved = dup(fd);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, fd);
        close(null);
    }
    return saved;
}

void PlatformRestore(int fd, int saved) {
    std::fflush(nullptr);
    if (saved < 0) return;
    dup2(saved, fd);
    close(saved);
}

void PlatformTellFailure() {
    // Standard error is the terminal, a pipe or a file the user chose: the reason is there.
}

const char kPlatformHelpFiles[] =
    "It reads font8x8.ppm from the working directory: in the source tree run it from data/\n"
    "(make demo does); the installed moire starts it in its data folder, share/moire.\n"
    "SDL_VIDEODRIVER chooses SDL's video driver (x11, wayland, ...); by default SDL picks one.\n"
    "With no display (no DISPLAY or WAYLAND_DISPLAY) and no SDL_VIDEODRIVER, in a terminal,\n"
    "it picks --terminal by itself. There its colours are 24-bit when COLORTERM says so, else\n"
    "256 when TERM does, else 16; block characters where the locale says UTF-8.\n";

const char kPlatformHelpStatus[] =
    "  0 after a quit key or the window's close request; 1 when there is no display to show\n"
    "  the demo on, no video mode for the 640x400 picture can be set, the display or the\n"
    "  terminal goes away; 2 for a bad option; 130 and 143 after SIGINT (or Ctrl+C in the\n"
    "  terminal) and SIGTERM, 129 after SIGHUP.\n";
