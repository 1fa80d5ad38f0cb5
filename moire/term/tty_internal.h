// The terminal as the system has it: taking it over and giving it back, its size, its keys,
// writing to it, the signals that end or resize a session, and a clock. One file per system
// implements it (posix/tty.cpp, windows/tty.cpp), chosen by moire/term/CMakeLists.txt; the
// session (term.cpp) is the only user. One terminal per process: the state is the module's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "moire/term/colour.h"
#include "moire/term/view.h"

// Takes the terminal on standard output over: keys unbuffered and unechoed (raw mode), and,
// for as long as the session lasts, SIGINT, SIGTERM and SIGHUP (on Windows Ctrl+Break and the
// console's closing) caught to end it, SIGWINCH to follow a resize, SIGPIPE ignored so that a
// terminal that has gone away shows as a failed write. A signal that the parent set to be
// ignored stays ignored. False, with a reason to print, when standard output is no terminal
// (or a console that takes no escape sequences) or it cannot be set up; nothing is changed
// then.
bool TTYOpen(const char** reason);

// Gives the terminal back as TTYOpen found it (modes and signal handlers). Only after a
// successful TTYOpen; best effort on a terminal that has gone away.
void TTYClose();

// The terminal's size in cells; false when the system does not tell.
bool TTYSize(std::int32_t* columns, std::int32_t* lines);

// True once after each resize of the terminal (and never more than once per resize).
bool TTYResized();

// What the terminal takes when its environment says nothing of it (colour.h's TERMDepthFrom),
// and whether it shows UTF-8.
TERMDepth TTYPlainDepth();
TERMCharset TTYCharset();

enum class TTYWriteResult { Done, Interrupted, Gone };

// Writes size bytes to the terminal in one piece where the system takes it so (short writes
// are carried on). Interrupted when a stop signal cut it short (part of it may be shown); Gone
// when the terminal has gone away (EIO, EPIPE, a closed console).
TTYWriteResult TTYWrite(const char* bytes, std::size_t size);

// Reads what keys have sent, without waiting: up to capacity bytes into bytes, the count
// returned. Sets *gone when the terminal has gone away (an end of input on the terminal).
std::size_t TTYReadKeys(unsigned char* bytes, std::size_t capacity, bool* gone);

// The signal that asked the session to end (SIGINT, SIGTERM, SIGHUP), or 0. TTYStop records
// one that the session met otherwise (Ctrl+C read as a key). Safe from a signal handler.
int TTYStopSignal();
void TTYStop(int signal);

// Milliseconds on a clock that only goes forward; wraps at 2^32.
std::uint32_t TTYMilliseconds();
