// The demo entry's system services on Windows. The demo is a window program there: SDL's entry
// wrapper has sent standard output and standard error to stdout.txt and stderr.txt.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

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

bool PlatformHasDisplay() {
    return true;  // the desktop is always there to show a window on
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

void PlatformTellFailure() {
    std::fflush(stderr);
    // Only a file needs telling about: a console or a pipe shows the lines itself. The file is
    // read through a second handle of its own, so that it need not be found by its name.
    const auto written = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
    if (written == INVALID_HANDLE_VALUE || GetFileType(written) != FILE_TYPE_DISK) return;
    const HANDLE file = ReOpenFile(written, GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (file == INVALID_HANDLE_VALUE) return;
    // What a failed start writes is a line or two; a longer text is cut.
    char text[2048];
    DWORD size = 0;
    const BOOL read = ReadFile(file, text, sizeof text - 1, &size, nullptr);
    CloseHandle(file);
    if (!read) return;
    while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r')) --size;
    if (size == 0) return;
    text[size] = '\0';
    MessageBoxA(nullptr, text, "moire", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

const char kPlatformHelpFiles[] =
    "It reads font8x8.ppm from the folder it is started in: keep the font beside moire.exe\n"
    "and start moire.exe in that folder, as double-clicking it does. What it writes goes into\n"
    "stdout.txt and stderr.txt beside moire.exe; when it cannot start, a message box says why.\n"
    "SDL_VIDEODRIVER chooses SDL's video driver: windib, the default, or directx.\n"
    "--terminal draws in the console it is started from (start /wait moire --terminal),\n"
    "which must take escape sequences: Windows 10 and later.\n";

const char kPlatformHelpStatus[] =
    "  0 after a quit key, Alt+F4 or the window's close button; 1 when no video mode for the\n"
    "  640x400 picture can be set or the console cannot show the terminal; 2 for a bad\n"
    "  option; 130 after Ctrl+C or Ctrl+Break in the terminal.\n";
