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
