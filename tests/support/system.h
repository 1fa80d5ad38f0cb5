// What the tests need from the system beyond the standard library, one implementation per
// system (posix/system.cpp, windows/system.cpp), chosen by the build.
//
// Test files that cannot apply on a system at all (they start programs through a POSIX shell,
// fork, or send signals) have a stand-in of the same name in a windows/ folder beside them, which
// the build takes instead and which skips with the reason.
#pragma once

// Sets the process's environment variable name to value, for the process and for what it
// starts (SDL reads SDL_VIDEODRIVER from it).
void SetEnvironment(const char* name, const char* value);

// True where std::system runs a POSIX shell, which the tests that run other tools (netpbm, a
// pipeline of two programs) use for quoting, redirections and pipes. Windows has cmd.exe
// instead: such tests skip there. The built programs are started through process.h, alike on
// every system.
bool HasPosixShell();

// True where /dev/full exists, a device whose writes fail as on a full disk (not on Windows).
bool HasFullDevice();

// True where a program can make a new file without a name in a folder (Linux's O_TMPFILE), as
// the tools make their outputs; elsewhere (Windows) every new file has a name from the start.
bool HasUnnamedFiles();
