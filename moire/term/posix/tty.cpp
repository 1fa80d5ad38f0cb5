// The terminal on Linux and other POSIX systems: termios for raw mode, TIOCGWINSZ for the size,
// poll for the keys, sigaction for the signals.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "moire/term/tty_internal.h"

namespace {

int gOutput = -1;  // the terminal written to: standard output
int gInput = -1;   // where keys come from: standard input, else the controlling terminal
bool gOwnInput = false;
int gModes = -1;  // the descriptor whose terminal modes the session changed
// Filled before any mode changes; TTYClose writes it back unaltered.
termios gSaved{};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
// Parallel to kSignals: entry i holds the action that kSignals[i] had before the session.
struct sigaction gOldActions[kSignalCount];

// The handlers do nothing but set these two flags, and ordinary code acts on them later. gStop
// outlives TTYClose, so the signal can still be asked for after the session.
volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gResized = 0;

void OnStop(int signal) {
    // The first stop signal is kept: SIGTERM followed by SIGHUP still reports SIGTERM.
    if (gStop == 0) gStop = signal;
}

void OnResize(int) {
    gResized = 1;
}

void CatchSignals() {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        const int signal = kSignals[i];
        // Saved even for a signal skipped below, since RestoreSignals puts back every entry.
        sigaction(signal, nullptr, &gOldActions[i]);
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a write that a stalled terminal holds up returns, and the session ends.
        action.sa_flags = 0;
        if (signal == SIGPIPE) {
            // With SIGPIPE ignored, a write to a closed reader fails with an error, which TTYWrite
            // turns into Gone, instead of killing the process.
            action.sa_handler = SIG_IGN;
        } else if (signal == SIGWINCH) {
            action.sa_handler = OnResize;
        } else if (gOldActions[i].sa_handler == SIG_IGN) {
            continue;  // a background job's SIGINT, say: the parent wants it ignored
        } else {
            action.sa_handler = OnStop;
        }
        sigaction(signal, &action, nullptr);
    }
}

void RestoreSignals() {
    for (std::size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gOldActions[i], nullptr);
}

bool SaysUtf8(const char* value) {
    // "en_GB.UTF-8", "C.utf8": the codeset, in any case, with or without its hyphen.
    char folded[64];
    std::size_t n = 0;
    // Hyphens take no room in the buffer, and text past 63 kept characters is dropped.
    // "en_GB.UTF-8" folds to "en_gb.utf8", which contains "utf8".
    for (const char* c = value; *c != '\0' && n + 1 < sizeof folded; ++c) {
        if (*c != '-')
            folded[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    folded[n] = '\0';
    return std::strstr(folded, "utf8") != nullptr;
}

}  // namespace

bool TTYOpen(const char** reason) {
    if (isatty(STDOUT_FILENO) == 0) {
        *reason = "standard output is not a terminal";
        return false;
    }
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) {
        *reason = "the terminal (TERM=dumb) cannot place its cursor";
        return false;
    }
    gOutput = STDOUT_FILENO;
    gOwnInput = false;
    gInput = -1;
    if (isatty(STDIN_FILENO) != 0) {
        gInput = STDIN_FILENO;
    } else {
        // Keys still work when standard input is redirected. O_NOCTTY keeps the open from changing
        // the controlling terminal.
        gInput = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        gOwnInput = gInput >= 0;
    }
    gModes = gInput >= 0 ? gInput : gOutput;
    if (tcgetattr(gModes, &gSaved) != 0) {
        *reason = "cannot read the terminal's modes";
        if (gOwnInput) close(gInput);
        return false;
    }
    termios raw = gSaved;
    // Without ICRNL, Enter arrives as 13 rather than 10; without IXON, Ctrl+S and Ctrl+Q arrive as
    // bytes instead of pausing output.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    // With ISIG off, Ctrl+C raises no signal but arrives as byte 3, which TERMReadKeys reports as
    // an interrupt.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Zero for both VMIN and VTIME makes read return at once, even with no bytes waiting.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(gModes, TCSANOW, &raw) != 0) {
        *reason = "cannot put the terminal in raw mode";
        if (gOwnInput) close(gInput);
        return false;
    }
    // Cleared before the handlers go in, so a signal caught from then on is not wiped out.
    gStop = 0;
    gResized = 0;
    CatchSignals();
    return true;
}

void TTYClose() {
    // Modes go back while the handlers still stand: a SIGTERM here only sets gStop and cannot end
    // the process with the terminal still raw.
    tcsetattr(gModes, TCSANOW, &gSaved);
    RestoreSignals();
    if (gOwnInput) close(gInput);
    gOwnInput = false;
    gInput = gOutput = gModes = -1;
}

bool TTYSize(std::int32_t* columns, std::int32_t* lines) {
    winsize size{};
    // A terminal may answer with zeros when its size is unknown; that counts as failure, and the
    // caller falls back on its own size.
    if (ioctl(gOutput, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        return false;
    }
    *columns = size.ws_col;
    *lines = size.ws_row;
    return true;
}

bool TTYResized() {
    if (gResized == 0) return false;
    // Cleared before the caller asks for the size, so a resize arriving in between sets it again
    // and is followed next time. Several resizes between two calls count as one.
    gResized = 0;
    return true;
}

TERMDepth TTYPlainDepth() {
    return TERMDepth::Basic16;
}

TERMCharset TTYCharset() {
    // The locale's character set as the C library would take it: the first of these set.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            // The first non-empty variable decides alone: LC_ALL=C gives Ascii even when LANG is
            // "en_GB.UTF-8".
            return SaysUtf8(value) ? TERMCharset::Utf8 : TERMCharset::Ascii;
        }
    }
    return TERMCharset::Ascii;
}

TTYWriteResult TTYWrite(const char* bytes, std::size_t size) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped.
    while (size > 0) {
        const ssize_t n = write(gOutput, bytes, size);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            // A resize also interrupts the write, but leaves gStop at 0, so the rest is still
            // sent.
            if (gStop != 0) return TTYWriteResult::Interrupted;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking descriptor that is full is waited for without a time limit; a stop
            // signal ends the wait.
            pollfd wait{gOutput, POLLOUT, 0};
            if (poll(&wait, 1, -1) < 0 && errno == EINTR && gStop != 0) {
                return TTYWriteResult::Interrupted;
            }
        } else {
            return TTYWriteResult::Gone;
        }
    }
    return TTYWriteResult::Done;
}

std::size_t TTYReadKeys(unsigned char* bytes, std::size_t capacity, bool* gone) {
    if (gInput < 0) return 0;
    pollfd ready{gInput, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return 0;
    // A hang-up with input still pending is not the end yet: the remaining bytes are read first.
    if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (ready.revents & POLLIN) == 0) {
        *gone = true;
        return 0;
    }
    const ssize_t n = read(gInput, bytes, capacity);
    if (n > 0) return static_cast<std::size_t>(n);
    // poll reported something to read, so zero bytes mean end of input, not an idle keyboard.
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) *gone = true;
    return 0;
}

int TTYStopSignal() {
    return gStop;
}

void TTYStop(int signal) {
    if (gStop == 0) gStop = signal;
}

std::uint32_t TTYMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 345678901 ns give 2345. The value wraps to 0 after 2^32 ms, about 49.7 days, so only
    // unsigned differences between two readings are meaningful.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}
