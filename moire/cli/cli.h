// What the command-line programs share, so that they behave alike and like other Unix tools:
// long options from one table each (--help and --version answered for every program, the
// options several programs take defined once, below), one decimal number reader, messages on
// standard error in the form "PROGRAM: FILE: reason", and the exit statuses 0 (done), 1
// (failed) and 2 (bad usage). The files a tool reads and writes, "-" for standard input and
// output, are in files.h.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The program's name in every message ("moire" until it is set). Set once, first thing in main
// (a tool does it through StartTool, files.h).
void SetProgram(const char* name);

// Keeps the library's own reports ("IMG error") off standard output, which then carries only
// the program's data: a tool that fails says why in its own "PROGRAM: FILE: reason" line on
// standard error instead. Call once, in main, before anything is read.
void KeepLibraryReportsOffStdout();

// "PROGRAM: FILE: reason" on standard error; returns kExitFailed.
int Fail(std::string_view file, std::string_view reason);
// The same with the system's reason for errno value `error`.
int FailErrno(std::string_view file, int error);
// "PROGRAM: message" on standard error, for a failure that belongs to no file; kExitFailed.
int FailPlain(std::string_view message);

// "PROGRAM: what" and then "usage: ..." (the given line) on standard error; kExitUsage. With no
// usage line (empty), one line: "PROGRAM: what (see PROGRAM --help)".
int UsageError(std::string_view what, std::string_view usage);

// The --version text: "PROGRAM (moire) VERSION", the copyright and the licence.
void PrintVersion(std::FILE* out);

// A whole decimal number from lo to hi: an optional '-', then digits and nothing else (no '+',
// no spaces). Empty when the text is anything else or the number lies outside the range.
std::optional<std::int64_t> ParseInteger(std::string_view text, std::int64_t lo, std::int64_t hi);

// How a message names a file argument: "-" is standard input or standard output.
std::string InputName(std::string_view arg);
std::string OutputName(std::string_view arg);

// One long option of a program. `value` names its argument in the help ("N", "FILE"), or is
// empty for an option that takes none; `set` stores the value into the program's settings
// and returns false when the value is bad. Adding an option is one row of the table; the rows
// below make the common ones, and the options several programs take.
template <class Settings>
struct Option {
    std::string_view name;  // "--frame"
    std::string_view value;
    std::string_view help;
    bool (*set)(Settings& settings, const char* value);
    // What a missing or bad value is told the option wants: "--fps wants WANTS, not 'x'".
    // Empty: "invalid value 'x' for --fps" (and "option '--fps' needs a value N").
    std::string_view wants = {};
};

// The settings of a program whose options set only what lives outside them (the pixel budget).
struct NoSettings {};

// The settings record a member pointer belongs to (declared only, for decltype).
template <class Settings, class Type>
Settings SettingsOf(Type Settings::*);

// A row that stores a whole number from Lo to Hi (as ParseInteger reads it) into the member
// Field of the settings: Number<&Options::fps, 0, 1000>("--fps", "N", "frames a second").
template <auto Field, std::int64_t Lo, std::int64_t Hi>
constexpr auto Number(std::string_view name, std::string_view value, std::string_view help,
                      std::string_view wants = {}) {
    using Settings = decltype(SettingsOf(Field));
    return Option<Settings>{name, value, help,
                            [](Settings& settings, const char* text) {
                                const auto n = ParseInteger(text, Lo, Hi);
                                using Type = std::remove_reference_t<decltype(settings.*Field)>;
                                if (n) settings.*Field = static_cast<Type>(*n);
                                return n.has_value();
                            },
                            wants};
}

// A row that takes no value and sets the bool member Field of the settings.
template <auto Field>
constexpr auto Switch(std::string_view name, std::string_view help) {
    using Settings = decltype(SettingsOf(Field));
    return Option<Settings>{name, "", help, [](Settings& settings, const char*) {
                                settings.*Field = true;
                                return true;
                            }};
}

// --palette P: 0, 1 or 2 into the member Field, the scene's palette in place of its random draw.
template <auto Field>
constexpr auto Palette() {
    return Number<Field, 0, 2>("--palette", "P",
                               "0, 1 or 2: tiles 0-2, 4-6 or 8-10 (the demo's random value mod 3)");
}

// --max-pixels N|none: the pixel budget every image the program makes is held to
// (BUDGETSetPixels), N from 1 up, or none for no limit.
bool SetMaxPixels(const char* value);
template <class Settings>
constexpr Option<Settings> MaxPixels() {
    return {"--max-pixels", "N",
            "refuse any image of more than N pixels (default 268435456,\n"
            "2^28 pixels: 1 GiB at 4 bytes each); none lifts the limit",
            [](Settings&, const char* value) { return SetMaxPixels(value); }};
}

// What a command line asked for, beyond the options stored into the settings.
struct Parsed {
    enum class Ask { Run, Help, Version, Usage } ask = Ask::Run;
    std::string problem;                // for Usage: what was wrong, naming the argument
    std::vector<const char*> operands;  // the arguments that are not options, in order
};

// Reads argv: --help (or -h) and --version, answered as soon as they come; the options of the
// table as "--name VALUE" or "--name=VALUE"; "--" ending the options. Anything else that starts
// with "--" is an unknown option; "-" and negative numbers are operands. An option given twice
// is bad usage.
template <class Settings>
Parsed ParseArguments(std::span<char* const> argv, std::span<const Option<Settings>> table,
                      Settings& settings);

// What a program answers before it runs: --help through `help` and --version, both on
// standard output (kExitOk, or kExitFailed when standard output cannot take them), bad usage
// with `usage` (kExitUsage), and so are operands when the program takes none. Empty when the
// program goes on to run.
std::optional<int> Answer(const Parsed& parsed, std::string_view usage, void (*help)(),
                          bool takesOperands);

// The table as help lines: "  --frame N     number of ...".
template <class Settings>
std::string OptionHelp(std::span<const Option<Settings>> table);

// Writes bytes to standard output and flushes it; kExitOk, or kExitFailed with the reason.
int WriteStdout(std::string_view bytes);

// ---- templates ----

template <class Settings>
Parsed ParseArguments(std::span<char* const> argv, std::span<const Option<Settings>> table,
                      Settings& settings) {
    Parsed parsed;
    std::vector<bool> seen(table.size(), false);
    bool optionsEnded = false;
    auto usage = [&parsed](std::string problem) {
        parsed.ask = Parsed::Ask::Usage;
        parsed.problem = std::move(problem);
        return parsed;
    };
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || (arg[1] != '-' && arg != "-h")) {
            parsed.operands.push_back(argv[i]);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Answered at once, as the arguments are read: what comes after them does not matter.
        if (arg == "--help" || arg == "-h") {
            parsed.ask = Parsed::Ask::Help;
            return parsed;
        }
        if (arg == "--version") {
            parsed.ask = Parsed::Ask::Version;
            return parsed;
        }
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        std::size_t row = 0;
        while (row < table.size() && table[row].name != name) ++row;
        if (row == table.size()) return usage("unknown option '" + std::string(name) + "'");
        const Option<Settings>& option = table[row];
        const char* value = nullptr;
        if (equals != std::string_view::npos) {
            if (option.value.empty()) {
                return usage("option '" + std::string(name) + "' takes no value");
            }
            value = argv[i] + equals + 1;
        } else if (!option.value.empty()) {
            if (i + 1 == argv.size()) {
                return usage(option.wants.empty()
                                 ? "option '" + std::string(name) + "' needs a value " +
                                       std::string(option.value)
                                 : std::string(name) + " wants " + std::string(option.wants));
            }
            value = argv[++i];
        }
        if (seen[row]) return usage("option '" + std::string(name) + "' is given twice");
        seen[row] = true;
        if (!option.set(settings, value)) {
            const std::string text = value != nullptr ? value : "";
            return usage(option.wants.empty()
                             ? "invalid value '" + text + "' for " + std::string(name)
                             : std::string(name) + " wants " + std::string(option.wants) +
                                   ", not '" + text + "'");
        }
    }
    return parsed;
}

template <class Settings>
std::string OptionHelp(std::span<const Option<Settings>> table) {
    std::string text;
    // Help that runs over several lines ("\n" in it) goes on under its first line.
    auto line = [&text](std::string head, std::string_view help) {
        head.resize(std::max<std::size_t>(head.size() + 2, 18), ' ');
        text += "  " + head;
        for (char c : help) {
            text += c;
            if (c == '\n') text += std::string(head.size() + 2, ' ');
        }
        text += "\n";
    };
    for (const Option<Settings>& option : table) {
        line(std::string(option.name) + (option.value.empty() ? "" : " ") +
                 std::string(option.value),
             option.help);
    }
    line("--help", "show this help and exit");
    line("--version", "show the version and exit");
    return text;
}

}  // namespace cli
