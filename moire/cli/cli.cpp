/*
 * Reports messages, reads decimal numbers and answers the requests a program meets before its real
 * work. Failures and bad usage go to standard error under one shared program name, and the
 * functions that report them return the exit status, so a caller can report and return in one
 * statement. Help and version text goes through stdio first, then WriteStdout flushes it and turns
 * a failed write into an exit status.
 */
#include "moire/cli/cli.h"

#include <cerrno>
#include <cstring>

#include "moire/img/img.h"
#include "moire/util/budget.h"
#include "moire_version.h"

namespace cli {
namespace {

// Holds the caller's pointer, not a copy, so the string given to SetProgram must outlive every
// later message.
const char* gProgram = "moire";

void Say(std::string_view file, std::string_view reason) {
    // The views need not end in a NUL byte, so each is printed with its length as the precision,
    // which printf takes as an int.
    std::fprintf(stderr, "%s: %.*s: %.*s\n", gProgram, static_cast<int>(file.size()), file.data(),
                 static_cast<int>(reason.size()), reason.data());
}

}  // namespace

void SetProgram(const char* name) {
    gProgram = name;
}

void KeepLibraryReportsOffStdout() {
    // Dropped: each failure the program meets reaches its user as the program's own line,
    // which names the file and takes the reason from IMGLastError.
    IMGSetReportSink([](void*, const char*, const char*) {}, nullptr);
}

int Fail(std::string_view file, std::string_view reason) {
    Say(file, reason);
    return kExitFailed;
}

int FailErrno(std::string_view file, int error) {
    return Fail(file, std::strerror(error));
}

int FailPlain(std::string_view message) {
    std::fprintf(stderr, "%s: %.*s\n", gProgram, static_cast<int>(message.size()), message.data());
    return kExitFailed;
}

int UsageError(std::string_view what, std::string_view usage) {
    const int size = static_cast<int>(what.size());
    if (usage.empty()) {
        std::fprintf(stderr, "%s: %.*s (see %s --help)\n", gProgram, size, what.data(), gProgram);
    } else {
        std::fprintf(stderr, "%s: %.*s\nusage: %.*s\n", gProgram, size, what.data(),
                     static_cast<int>(usage.size()), usage.data());
    }
    return kExitUsage;
}

void PrintVersion(std::FILE* out) {
    std::fprintf(out, "%s (moire) %s\n%s", gProgram, kMoireVersion, kMoireLicenceNote);
}

std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t lo, std::int64_t hi) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Tests before multiplying, since signed overflow is undefined. With value at
        // -922337203685477580, a next digit 8 gives the limit -922337203685477580 and passes,
        // reaching INT64_MIN exactly; a 9 gives -922337203685477579 and is refused.
        if (value < (INT64_MIN + (c - '0')) / 10) return std::nullopt;
        value = value * 10 - (c - '0');
    }
    if (!negative) {
        // 9223372036854775808 without a minus sign has no positive int64_t, and negating INT64_MIN
        // would overflow.
        if (value == INT64_MIN) return std::nullopt;
        value = -value;
    }
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

bool SetMaxPixels(const char* value) {
    if (std::string_view(value) == "none") {
        BUDGETSetPixels(BUDGETLifted);
        return true;
    }
    const auto n = ParseInteger(value, 1, INT64_MAX);
    // A refused value, 0 included, leaves the budget as it was.
    if (n) BUDGETSetPixels(*n);
    return n.has_value();
}

std::string InputName(std::string_view arg) {
    return arg == "-" ? "standard input" : std::string(arg);
}

std::string OutputName(std::string_view arg) {
    return arg == "-" ? "standard output" : std::string(arg);
}

std::optional<int> Answer(const Parsed& parsed, std::string_view usage, void (*help)(),
                          bool takesOperands) {
    switch (parsed.ask) {
        case Parsed::Ask::Help:
            // Clears a stale errno, so that an error WriteStdout finds on the stream is not given
            // an unrelated reason.
            errno = 0;
            help();
            // Writing no bytes counts as written, so the flush and the stream's error flag decide
            // the status of the text already printed.
            return WriteStdout("");
        case Parsed::Ask::Version:
            errno = 0;
            PrintVersion(stdout);
            return WriteStdout("");
        case Parsed::Ask::Usage:
            return UsageError(parsed.problem, usage);
        case Parsed::Ask::Run:
            break;
    }
    if (!takesOperands && !parsed.operands.empty()) {
        return UsageError("unexpected argument '" + std::string(parsed.operands[0]) + "'", usage);
    }
    return std::nullopt;
}

int WriteStdout(std::string_view bytes) {
    // Text printed before (a help longer than the stream's buffer) may have failed already: its
    // error stays on the stream, with errno as that write left it.
    if (!std::ferror(stdout)) errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    if (!written || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // A stream can be marked failed while errno is 0; EIO then stands in, so the reason never
        // reads as success.
        return FailErrno(OutputName("-"), errno != 0 ? errno : EIO);
    }
    return kExitOk;
}

}  // namespace cli
