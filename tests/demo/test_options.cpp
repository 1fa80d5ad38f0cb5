// The demo's command line, read through the option table and the grammar the moire programs
// share: the options it sets, what it answers instead of running, and its one-line reasons.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "moire/demo/options_internal.h"
#include "tests/support/capture.h"

namespace {

// Feeds argument lists to DemoReadCommandLine and compares the returned status, the printed text
// and the stored options with what each table row expects. A row's arguments go through
// CommandLine, which supplies the argv to read, and fakeHelp stands in for the help printer so
// that its text is easy to recognise. An empty status means the demo would go on to run, and only
// then do the option values count. A row that expects a status is judged by that status and, in
// the first two tables, by its messages too.
void fakeHelp() {
    std::fputs("the help\n", stdout);
}

// Builds the whole of the expected error output, line feed included, so that comparing for
// equality also catches a second line. For example, "unexpected argument '60'" becomes "moire:
// unexpected argument '60' (see moire --help)" and a line feed.
std::string reason(const std::string& what) {
    return "moire: " + what + " (see moire --help)\n";
}

// The command line "moire args..." as the program receives it, and as a trace shows it.
struct CommandLine {
    explicit CommandLine(const std::vector<std::string>& given) : args(given) {
        // The name has to go in before the loop takes any pointers: inserting at the front shifts
        // or reallocates the strings and would leave argv pointing at the wrong text.
        args.insert(args.begin(), "moire");
        for (std::string& arg : args) {
            // The brackets make blanks and empty arguments visible in a trace: "--fps" followed by
            // " 5" shows as [moire][--fps][ 5].
            shown += "[" + arg + "]";
            // No null pointer closes the list as it would in main's argv, so the vector's size is
            // its only length.
            argv.push_back(arg.data());
        }
    }
    // A copied argv would still hold the addresses of the original's strings and dangle once that
    // object was gone.
    CommandLine(const CommandLine&) = delete;  // argv points into args
    CommandLine& operator=(const CommandLine&) = delete;

    std::vector<std::string> args;
    std::vector<char*> argv;
    std::string shown;
};

TEST(DemoCommandLine, ReadsTheSharedOptionTable) {
    // A missing value is answered with this text alone; a bad one adds what was given, as in ",
    // not '1001'".
    const std::string fps = "--fps wants a number of frames a second from 0 to 1000";
    const struct {
        std::vector<std::string> args;  // after the program's name
        std::optional<int> status;      // empty: the demo runs
        // In rows that expect a status, fps and window are fillers that are not compared.
        std::uint32_t fps;
        bool window;
        std::string out, err;  // out: its start
    } rows[] = {
        {{}, std::nullopt, 0, false, "", ""},
        {{"--fps", "60"}, std::nullopt, 60, false, "", ""},
        {{"--fps=60", "--window"}, std::nullopt, 60, true, "", ""},
        {{"--window", "--fps", "0"}, std::nullopt, 0, true, "", ""},
        {{"--fps", "1000"}, std::nullopt, 1000, false, "", ""},
        {{"--fps", "007"}, std::nullopt, 7, false, "", ""},
        // Answered as soon as they come, whatever follows.
        {{"--fps", "60", "--help"}, 0, 0, false, "the help\n", ""},
        {{"-h"}, 0, 0, false, "the help\n", ""},
        {{"--version", "--bogus"}, 0, 0, false, "moire (moire) ", ""},
        // Bad usage: one line, status 2.
        {{"--fps"}, 2, 0, false, "", reason(fps)},
        {{"--fps", "1001"}, 2, 0, false, "", reason(fps + ", not '1001'")},
        {{"--fps", "-1"}, 2, 0, false, "", reason(fps + ", not '-1'")},
        {{"--fps", "+5"}, 2, 0, false, "", reason(fps + ", not '+5'")},
        {{"--fps", " 5"}, 2, 0, false, "", reason(fps + ", not ' 5'")},
        {{"--fps", "60x"}, 2, 0, false, "", reason(fps + ", not '60x'")},
        {{"--fps="}, 2, 0, false, "", reason(fps + ", not ''")},
        {{"--fps", "99999999999999999999"},
         2,
         0,
         false,
         "",
         reason(fps + ", not '99999999999999999999'")},
        {{"--fps", "30", "--fps", "60"}, 2, 0, false, "", reason("option '--fps' is given twice")},
        {{"--fullscreen"}, 2, 0, false, "", reason("unknown option '--fullscreen'")},
        {{"--window=yes"}, 2, 0, false, "", reason("option '--window' takes no value")},
        {{"60"}, 2, 0, false, "", reason("unexpected argument '60'")},
        {{"--", "--window"}, 2, 0, false, "", reason("unexpected argument '--window'")},
    };
    for (const auto& row : rows) {
        const CommandLine line(row.args);
        SCOPED_TRACE(line.shown);
        // Fresh for each row, so a value stored by one command line cannot satisfy the next.
        DemoOptions options;
        std::optional<int> status;
        std::string err;
        // The captures are nested so that one call yields both streams. The status leaves through
        // a reference because the capturing functions return the text.
        const std::string out = StdoutOf([&] {
            err = StderrOf([&] { status = DemoReadCommandLine(line.argv, &options, fakeHelp); });
        });
        EXPECT_EQ(status, row.status);
        // Every string starts with the empty string, so a row that expects silence needs the exact
        // comparison.
        if (row.out.empty()) {
            EXPECT_EQ(out, "");
        } else {
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test; whatever follows "moire (moire) " is left open.
            EXPECT_EQ(out.rfind(row.out, 0), 0u) << out;
        }
        EXPECT_EQ(err, row.err);
        if (!status) {
            EXPECT_EQ(options.fps, row.fps);
            EXPECT_EQ(options.window, row.window);
        }
    }
}

// --scale and --palette: what they store, and their one-line reasons.
TEST(DemoCommandLine, ScaleAndPalette) {
    const std::string scale = "--scale wants a whole factor from 1 to 16 or fit";
    const struct {
        std::vector<std::string> args;
        std::optional<int> status;
        // A palette of -1 means that none was asked for.
        std::int32_t scale, palette;
        std::string err;
    } rows[] = {
        {{}, std::nullopt, SDLDPYScaleLargest, -1, ""},
        {{"--scale", "1"}, std::nullopt, 1, -1, ""},
        {{"--scale=16"}, std::nullopt, 16, -1, ""},
        {{"--scale", "fit", "--window"}, std::nullopt, SDLDPYScaleFit, -1, ""},
        {{"--palette", "0"}, std::nullopt, SDLDPYScaleLargest, 0, ""},
        {{"--palette=2", "--scale", "3"}, std::nullopt, 3, 2, ""},
        {{"--scale", "0"}, 2, 0, -1, reason(scale + ", not '0'")},
        {{"--scale", "17"}, 2, 0, -1, reason(scale + ", not '17'")},
        {{"--scale", "Fit"}, 2, 0, -1, reason(scale + ", not 'Fit'")},
        {{"--scale", "2x"}, 2, 0, -1, reason(scale + ", not '2x'")},
        {{"--scale"}, 2, 0, -1, reason(scale)},
        {{"--palette", "3"}, 2, 0, -1, reason("invalid value '3' for --palette")},
        {{"--palette", "-1"}, 2, 0, -1, reason("invalid value '-1' for --palette")},
        {{"--palette", "1", "--palette", "1"},
         2,
         0,
         -1,
         reason("option '--palette' is given twice")},
    };
    for (const auto& row : rows) {
        const CommandLine line(row.args);
        SCOPED_TRACE(line.shown);
        DemoOptions options;
        std::optional<int> status;
        const std::string err =
            StderrOf([&] { status = DemoReadCommandLine(line.argv, &options, fakeHelp); });
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(err, row.err);
        // Goes by the expected status, so a row that is wrongly refused has its options compared
        // as well.
        if (!row.status) {
            EXPECT_EQ(options.scale, row.scale);
            EXPECT_EQ(options.palette, row.palette);
        }
    }
}

// --terminal, --frame and --still: each sets its own field, and only --fps marks the pace as
// given (the terminal's pace is its own otherwise).
TEST(DemoCommandLine, TerminalFrameAndStill) {
    const struct {
        std::vector<std::string> args;
        std::optional<int> status;
        // fpsGiven tells "--fps 0" from no --fps at all, since fps is 0 in both cases.
        bool fpsGiven, terminal, still;
        // The largest frame accepted is 2147483647, the top of a signed 32-bit integer; one more
        // is refused with status 2.
        std::int64_t frame;
    } rows[] = {
        {{}, std::nullopt, false, false, false, 0},
        {{"--fps", "0"}, std::nullopt, true, false, false, 0},
        {{"--terminal"}, std::nullopt, false, true, false, 0},
        {{"--terminal", "--frame", "593", "--still", "--palette", "1"},
         std::nullopt,
         false,
         true,
         true,
         593},
        {{"--frame=2147483647"}, std::nullopt, false, false, false, 2147483647},
        {{"--frame", "2147483648"}, 2, false, false, false, 0},
        {{"--frame", "-1"}, 2, false, false, false, 0},
        {{"--still=1"}, 2, false, false, false, 0},
    };
    for (const auto& row : rows) {
        const CommandLine line(row.args);
        SCOPED_TRACE(line.shown);
        DemoOptions options;
        std::optional<int> status;
        // The captured text is dropped: here the capture only keeps the refusals out of the test's
        // own output.
        StderrOf([&] { status = DemoReadCommandLine(line.argv, &options, fakeHelp); });
        EXPECT_EQ(status, row.status);
        if (status) continue;
        EXPECT_EQ(options.fpsGiven, row.fpsGiven);
        EXPECT_EQ(options.terminal, row.terminal);
        EXPECT_EQ(options.still, row.still);
        EXPECT_EQ(options.frame, row.frame);
    }
}

}  // namespace
