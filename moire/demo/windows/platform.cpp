// The demo entry's system services on Windows. The demo is a window program there: SDL's entry
// wrapper has sent standard output and standard error to stdout.txt and stderr.txt.
#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "moire/demo/platform_internal.h"

void PlatformCatchStopSignals(void (*onStop)(int signal)) {
    // The C runtime's SIGINT comes from Ctrl+C in a console; SIGTERM only from raise.
    for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, onStop);
}

void PlatformEndBySignal(int signal) {
    // Raising it would end the process with status 3 and no more; the status 128 + signal
    // that the caller returns next says the same as on other systems.
    (void)signal;
}

bool PlatformOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

void PlatformAbort(const char* text, std::size_t size) {
    (void)!_write(_fileno(stderr), text, static_cast<unsigned>(size));
    _exit(EXIT_FAILURE);
}

int PlatformSilence(int fd) {
    std::fflush(nullptr);
    const int saved = _dup(fd);
    const int null = _open("NUL", _O_WRONLY);
    if (null >= 0) {
        _dup2(null, fd);
        _close(null);
    }
    return saved;
}

void PlatformRestore(int fd, int saved) {
    std::fflush(nullptr);
    if (saved < 0) return;
    _dup2(saved, fd);
    _close(saved);
}
