/*
 * Turns command-line arguments into a DemoOptions value and, separately, keeps one module-wide
 * copy of the options in force. Parsing never touches that copy: a caller passes the parsed result
 * to DemoSetOptions, and readers see it through DemoCurrentOptions.
 */
#include "moire/demo/options.h"

#include <charconv>
#include <string_view>

namespace {
DemoOptions gOptions;

// N for --fps: decimal digits only, no sign or spaces, at most DemoMaxFps.
bool readFps(std::string_view text, std::uint32_t* fps) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // An overflowing number sets error, and trailing characters, as in "30x", leave stop short of
    // end.
    if (text.empty() || text.front() < '0' || text.front() > '9' || error != std::errc{} ||
        stop != end || value > DemoMaxFps)
        return false;
    *fps = value;
    return true;
}
}  // namespace

DemoCommand DemoParseOptions(int argc, const char* const* argv, DemoOptions* options,
                             std::string* reason) {
    // Filled locally and copied out only on Run, so help, version or bad usage leaves *options
    // untouched.
    DemoOptions read;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Arguments are taken left to right and the first decisive one wins: "--help --bogus"
        // gives Help, "--bogus --help" gives Usage.
        if (arg == "--help" || arg == "-h") return DemoCommand::Help;
        if (arg == "--version") return DemoCommand::Version;
        if (arg == "--window") {
            read.window = true;
            continue;
        }
        if (arg == "--fps" || arg.starts_with("--fps=")) {
            std::string_view value;
            if (arg == "--fps") {
                if (i + 1 >= argc) {
                    *reason = "--fps wants a number of frames a second";
                    return DemoCommand::Usage;
                }
                value = argv[++i];
            } else {
                // Skips the six characters of "--fps="; with nothing after them the value is
                // empty, which readFps refuses.
                value = arg.substr(6);
            }
            if (!readFps(value, &read.fps)) {
                *reason = "--fps wants a number of frames a second from 0 to " +
                          std::to_string(DemoMaxFps) + ", not '" + std::string(value) + "'";
                return DemoCommand::Usage;
            }
            continue;
        }
        *reason = "unknown argument '" + std::string(arg) + "'";
        return DemoCommand::Usage;
    }
    *options = read;
    return DemoCommand::Run;
}

void DemoSetOptions(const DemoOptions& options) {
    gOptions = options;
}

// The reference is to the stored copy itself, so a later DemoSetOptions shows through it.
const DemoOptions& DemoCurrentOptions() {
    return gOptions;
}
