// What the demo's entry needs from the operating system beyond SDL: stop signals, quieting a
// standard stream for a moment, whether standard output is a terminal and a display is there,
// ending at once, telling the user why it could not start, and the lines of its help that
// differ between systems.
// One implementation per system (posix/platform.cpp, windows/platform.cpp), chosen by the build;
// only the demo program uses it, so it is not installed.
#pragma once

#include <cstddef>

// Calls onStop(signal) when SIGINT or SIGTERM arrives. A signal that the parent set to be
// ignored stays ignored. The handler may only do what is safe in a signal handler.
void PlatformCatchStopSignals(void (*onStop)(int signal));

// Ends the process by signal, as the one who sent it expects after the tear-down is done:
// the signal's default action. Returns only where that does not end the process.
void PlatformEndBySignal(int signal);

// True when standard output is a terminal.
bool PlatformOutputIsTerminal();

// True when a display may be there to show a window on: on X11 and Wayland systems, when
// DISPLAY or WAYLAND_DISPLAY names one; on Windows always.
bool PlatformHasDisplay();

// Writes size bytes of text on standard error and ends the process at once with status 1,
// running no exit handlers: for a state in which nothing else can be done.
[[noreturn]] void PlatformAbort(const char* text, std::size_t size);

// Sends file descriptor fd to the null device and returns a handle to give it back with
// PlatformRestore (-1 when it could not be saved; PlatformRestore then does nothing).
int PlatformSilence(int fd);
void PlatformRestore(int fd, int saved);

// Called when the demo ends with a failure before it has shown anything (a bad option, no
// video mode), after the reason went to standard error. Where nobody sees that stream (a
// window program's standard error is a file), the reason is shown to the user as well, and
// this returns once the user has seen it; elsewhere it does nothing.
void PlatformTellFailure();

// The demo's --help in the system's words: kPlatformHelpFiles, after the first lines, says where
// the demo finds its font and what chooses its video driver; kPlatformHelpStatus, under "Exit
// status:", what each status means there. Both end with a line end.
extern const char kPlatformHelpFiles[];
extern const char kPlatformHelpStatus[];
