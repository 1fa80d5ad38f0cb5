// What the command-line programs share, so that they behave alike and like other Unix tools:
// long options from one table each (--help and --version answered for every program), one
// decimal number reader, "-" for standard input and output, messages on standard error in the
// form "PROGRAM: FILE: reason", and the exit statuses 0 (done), 1 (failed) and 2 (bad usage).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/pnm.h"

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The program's name in every message. Set once, first thing in main; it also puts the
// standard streams in binary mode (os::BinaryStandardStreams) for image data through "-", and has
// Ctrl+C and SIGTERM remove the program's temporary files before it ends (os::OnInterrupt).
void SetProgram(const char* name);
const char* Program();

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

// "PROGRAM: what" and then "usage: ..." (the given line) on standard error; kExitUsage.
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
// and returns false when the value is bad. Adding an option is one row of the table.
template <class Settings>
struct Option {
    std::string_view name;  // "--frame"
    std::string_view value;
    std::string_view help;
    bool (*set)(Settings& settings, const char* value);
};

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

// Bytes a plain raster may take a sample before a tool refuses it unread: real plain files
// write a sample in at most 4 (three digits and a separator); this leaves room for any layout.
inline constexpr std::int64_t kPlainBytesPerSample = 16;
inline constexpr const char* kPlainTooLong =
    "a plain raster longer than 16 bytes a sample; not a PNM raster";

// Where a plain raster of the header's size ends at the latest under kPlainBytesPerSample.
inline std::int64_t PlainRasterEnd(const IMGPNMHeader& header) {
    const std::int64_t samples =
        std::int64_t{header.width} * header.height * (header.magic == '3' ? 3 : 1);
    return header.rasterStart + kPlainBytesPerSample * samples;
}

// The samples of a plain raster or of IMG text as every reader takes them: a run of digits (in a
// plain bitmap each digit is one), whatever lies between passed over. Fed the data in order, it
// finds where the last of the declared samples ends, past which no reader looks, so that a
// program reading a stream stops there instead of at the stream's end.
class PlainSamples {
  public:
    PlainSamples(std::int64_t count, bool digitSamples) : left_(count), digits_(digitSamples) {}
    // For the plain raster a PNM header declares.
    explicit PlainSamples(const IMGPNMHeader& header);

    // Of the size bytes at data, how many the samples still take: all of them, or those up to
    // and including the byte that ends the last sample (the byte after its digits; in a bitmap
    // its digit), after which Done() holds.
    std::size_t Take(const void* data, std::size_t size);
    bool Done() const { return left_ <= 0; }

  private:
    std::int64_t left_;
    bool digits_;
    bool inDigits_ = false;
};

// A program's input argument, opened once: the checks (a missing file, a folder, a file that
// cannot be read) are made on the same open that the reading uses, and File() is that stream,
// unbuffered (the readers read whole blocks themselves). "-" is standard input: read in place
// when it is a regular file; from a pipe, for the PNM file reader (Reader::PnmFile), first
// copied into an unnamed temporary file, so that a pipe is read by the same rules as a file.
// That copy takes only what the reader can read: the header (at most IMGPNMMaxHeaderBytes and a
// little, so a bad one is refused with the reader's reason), then a raw raster up to its size
// or a plain one up to its last sample, so an endless pipe ends; a plain raster beyond
// PlainRasterEnd fails with kPlainTooLong. With Reader::Direct the program reads standard input
// itself, within bounds of its own. Open reports its failures itself.
class Input {
  public:
    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    ~Input();

    enum class Reader { PnmFile, Direct };

    // False, reported, when the file cannot be read.
    bool Open(const char* arg, Reader reader = Reader::PnmFile);
    std::FILE* File() const { return file_; }
    const std::string& Name() const { return name_; }

  private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;  // file_ is ours to close (not standard input)
    std::string name_;
};

// A program's output argument. A file is written to a new temporary file in its own folder,
// which Commit puts in its place in one step (permissions as a new file would get), and which
// is removed on every other way out, a signal included; so a failed or interrupted program
// leaves the destination as it was and no file behind. A device or FIFO is written in place.
// Standard output ("-") is gathered in memory and written once, at Commit: a whole image or
// nothing; unless opened AsItComes, for a stream of images that a reader takes as they come.
// Writes reach a file in blocks of kWriteBlock bytes or more, by a thread of the output's own
// while the program makes the next block.
class Output {
  public:
    static constexpr std::size_t kWriteBlock = std::size_t{2} << 20;

    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();

    enum class Stdout { Whole, AsItComes };

    // False, reported, when the destination is a folder or no file can be made beside it.
    bool Open(const char* arg, Stdout stdoutMode = Stdout::Whole);
    const std::string& Name() const { return name_; }
    bool ToStdout() const { return toStdout_; }

    // Appends bytes. After the first failed write every later one is dropped; Commit reports
    // it. False once a write has failed.
    bool Write(const void* data, std::size_t size);
    // Appends the P6 header of a width × height image, then rows of pixels as P6 bytes.
    bool WriteP6Header(std::int32_t width, std::int32_t height);
    bool WriteP6Pixels(const std::uint32_t* pixels, std::size_t count);
    // The whole image as P6: header and raster.
    bool WriteP6(const IMG* image);

    // Hands what is gathered to standard output now, when it was opened AsItComes (a whole
    // picture of a stream, so that its reader need not wait for the next); false once a write
    // has failed.
    bool Push();

    // Finishes the output: kExitOk, or kExitFailed after "PROGRAM: FILE: reason".
    int Commit();

  private:
    bool Flush();
    // Hands the gathered block to the writing thread (started on the first block), waiting
    // while it still writes the one before.
    void HandOver();
    // Waits for the writing thread to finish its block and stops it; the first write error.
    int StopWriter();

    std::string name_;
    std::string target_;  // the file that the temporary file replaces
    std::string temp_;    // the temporary file while it is not yet in place
    int fd_ = -1;         // where the blocks go; -1 for standard output
    bool toStdout_ = false;
    bool gather_ = false;  // standard output written whole, at Commit
    int error_ = 0;        // errno of the first failed write
    std::vector<unsigned char> buffer_;

    // The writing thread and the block it writes; the fields below are shared with it.
    std::thread writer_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<unsigned char> handed_;
    bool busy_ = false;      // handed_ holds a block still to be written
    bool stopping_ = false;  // the thread is to end once idle
    int writerError_ = 0;    // errno of the thread's first failed write
};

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
                return usage("option '" + std::string(name) + "' needs a value " +
                             std::string(option.value));
            }
            value = argv[++i];
        }
        if (seen[row]) return usage("option '" + std::string(name) + "' is given twice");
        seen[row] = true;
        if (!option.set(settings, value)) {
            return usage("invalid value '" + std::string(value ? value : "") + "' for " +
                         std::string(name));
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
