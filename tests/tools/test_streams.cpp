// Standard output carries only data: every way each command-line program can fail leaves it
// empty, with the reason on standard error, so a pipeline never hands the next program a
// message as if it were an image. The runs write to "-" wherever the command takes an output,
// since that is where stray text would do harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch.h"
#include "tests/support/system.h"

namespace {

namespace fs = std::filesystem;

// The fixture adds nothing to ScratchTest: write, path and bytesOf, which the test below uses,
// come from there.
class Streams : public ScratchTest {};

// One row of the table below. The rows fill these fields by position, so a new field belongs at
// the end, or each row must be changed with it. The status separates two stages: 2 is for a
// command line that cannot be understood, such as the width "w", and 1 for one that was understood
// but could not be carried out, such as the width "-1".
struct FailingRun {
    // Used in the trace message alone; it is not compared with what the program prints.
    const char* fault;
    const char* program;            // "moire-img" or "moire-shot"
    std::vector<std::string> args;  // "@name" is the scratch file name
    std::string input;              // standard input, through a pipe; empty: the null device
    int status;                     // 1 failed, 2 bad usage
};

// The inputs are written once and shared by the rows, so a row must not name one of them as its
// output. The names the rows use as missing (missing.pnm, missing.txt, missing.ppm and the folder
// no) must never be created here, or those rows would stop failing for the reason they state.
TEST_F(Streams, EveryFailingRunLeavesStandardOutputEmpty) {
    // A valid image of two pixels, so that a row using it fails through its command, its budget or
    // its output and not through its input.
    write("good.pgm", "P2 2 1 255 7 9\n");
    write("bad.pnm", "P9 1 1 255\n");
    // A header with no raster behind it. 46340 x 46340 is 2147395600, just under the largest
    // signed 32-bit number, 2147483647, so the refusal has to come from the pixel budget and not
    // from a product that overflowed.
    write("huge.ppm", "P6 46340 46340 255\n");
    // A complete 2 x 2 image: four pixels, one more than the --max-pixels 3 of its budget row, yet
    // good enough to reach the writing stage in the full disk row.
    write("text.txt", "IMG{\nP3\n2 2\n255\n1 2 3 4 5 6 7 8 9 10 11 12\n}\n");
    // Neither IMG text nor a PNM file, so it serves both as bad text for from-text and as a bad
    // font.
    write("hello.txt", "hello");
    fs::create_directories(path("folder"));
    // The font is 128 x 64, which is 8192 pixels. A budget of 1000 therefore refuses the font
    // itself, while 10000 lets it in and refuses the 640 x 400 frame of 256000 pixels, so the two
    // rows reach different checks.
    const std::string font = MOIRE_SOURCE_DIR "/data/font8x8.ppm";
    const FailingRun runs[] = {
        // moire-img: usage.
        {"no command", "moire-img", {}, "", 2},
        {"unknown command", "moire-img", {"paint", "@good.pgm", "-"}, "", 2},
        {"unknown option", "moire-img", {"--fast", "load", "@good.pgm", "-"}, "", 2},
        {"bad --max-pixels", "moire-img", {"--max-pixels", "0", "load", "@good.pgm", "-"}, "", 2},
        {"too few arguments", "moire-img", {"load", "@good.pgm"}, "", 2},
        {"a size that is no number", "moire-img", {"scale", "w", "2", "@good.pgm", "-"}, "", 2},
        {"an angle beyond 32 bits", "moire-img", {"rotate", "9999999999", "@good.pgm", "-"}, "", 2},
        {"a line point that is no number", "moire-img", {"line", "0", "0", "x", "1"}, "", 2},
        // moire-img: inputs the program refuses before the library sees them.
        {"load of a missing file", "moire-img", {"load", "@missing.pnm", "-"}, "", 1},
        {"load of a folder", "moire-img", {"load", "@folder", "-"}, "", 1},
        {"parse of a missing file", "moire-img", {"parse", "@missing.pnm", "-"}, "", 1},
        {"from-text of a missing file", "moire-img", {"from-text", "@missing.txt", "-"}, "", 1},
        {"to-text of a missing file", "moire-img", {"to-text", "@missing.pnm", "-"}, "", 1},
        {"scale of a missing file", "moire-img", {"scale", "2", "2", "@missing.pnm", "-"}, "", 1},
        {"rotate of a folder", "moire-img", {"rotate", "100", "@folder", "-"}, "", 1},
        {"a plain raster with more than 64 KiB between samples on standard input",
         "moire-img",
         {"load", "-", "-"},
         "P2 2 2 255\n1 " + std::string(70000, ' ') + "2",
         1},
        // moire-img: inputs the library refuses (each used to print its report).
        {"load of a bad magic", "moire-img", {"load", "@bad.pnm", "-"}, "", 1},
        {"load of a bad magic from standard input", "moire-img", {"load", "-", "-"}, "P9 1", 1},
        {"parse of a bad magic", "moire-img", {"parse", "@bad.pnm", "-"}, "", 1},
        {"parse of standard input starting with NUL",
         "moire-img",
         {"parse", "-", "-"},
         std::string(4, '\0'),
         1},
        {"load beyond the pixel budget", "moire-img", {"load", "@huge.ppm", "-"}, "", 1},
        {"parse beyond the pixel budget", "moire-img", {"parse", "@huge.ppm", "-"}, "", 1},
        {"to-text of a bad magic", "moire-img", {"to-text", "@bad.pnm", "-"}, "", 1},
        {"from-text of text without IMG", "moire-img", {"from-text", "@hello.txt", "-"}, "", 1},
        {"from-text beyond the pixel budget",
         "moire-img",
         {"--max-pixels", "3", "from-text", "@text.txt", "-"},
         "",
         1},
        {"scale to a negative width", "moire-img", {"scale", "-1", "2", "@good.pgm", "-"}, "", 1},
        {"scale beyond the pixel budget",
         "moire-img",
         {"--max-pixels", "100", "scale", "20", "20", "@good.pgm", "-"},
         "",
         1},
        {"rotate of a bad magic", "moire-img", {"rotate", "100", "@bad.pnm", "-"}, "", 1},
        {"line beyond the pixel budget",
         "moire-img",
         {"--max-pixels", "10", "line", "0", "0", "100", "0"},
         "",
         1},
        // moire-img: outputs that cannot be written.
        {"scale to no pixels", "moire-img", {"scale", "0", "0", "@good.pgm", "-"}, "", 1},
        {"load into a missing folder", "moire-img", {"load", "@good.pgm", "@no/such/out"}, "", 1},
        {"to-text into a folder", "moire-img", {"to-text", "@good.pgm", "@folder"}, "", 1},
        {"load onto a full disk", "moire-img", {"load", "@good.pgm", "/dev/full"}, "", 1},
        {"rotate into a missing folder",
         "moire-img",
         {"rotate", "100", "@good.pgm", "@no/such/out"},
         "",
         1},
        {"from-text onto a full disk", "moire-img", {"from-text", "@text.txt", "/dev/full"}, "", 1},
        // moire-shot: usage.
        {"no options", "moire-shot", {}, "", 2},
        {"no --out", "moire-shot", {"--frame", "0", "--palette", "0"}, "", 2},
        {"palette out of range",
         "moire-shot",
         {"--frame", "0", "--palette", "3", "--out", "-"},
         "",
         2},
        {"unexpected argument",
         "moire-shot",
         {"--frame", "0", "--palette", "0", "--out", "-", "extra"},
         "",
         2},
        {"a range without a colon",
         "moire-shot",
         {"--frames", "5", "--palette", "0", "--out", "-"},
         "",
         2},
        {"both --frame and --frames",
         "moire-shot",
         {"--frame", "1", "--frames", "1:2", "--palette", "0", "--out", "-"},
         "",
         2},
        {"a range that runs backwards",
         "moire-shot",
         {"--frames", "9:3", "--palette", "0", "--out", "-"},
         "",
         2},
        // moire-shot: the font and the output.
        {"a missing font",
         "moire-shot",
         {"--frame", "0", "--palette", "0", "--out", "-", "--font", "@missing.ppm"},
         "",
         1},
        {"a font that is no image",
         "moire-shot",
         {"--frame", "0", "--palette", "0", "--out", "-", "--font", "@hello.txt"},
         "",
         1},
        {"a font that is a folder",
         "moire-shot",
         {"--frame", "0", "--palette", "0", "--out", "-", "--font", "@folder"},
         "",
         1},
        {"a font beyond the pixel budget",
         "moire-shot",
         {"--frame", "0", "--palette", "0", "--out", "-", "--font", font, "--max-pixels", "1000"},
         "",
         1},
        {"a frame beyond the pixel budget (the font within it)",
         "moire-shot",
         {"--frame", "0", "--palette", "0", "--out", "-", "--font", font, "--max-pixels", "10000"},
         "",
         1},
        {"a stream of frames beyond the pixel budget",
         "moire-shot",
         {"--frames", "0:2", "--palette", "0", "--out", "-", "--font", font, "--max-pixels",
          "10000"},
         "",
         1},
        {"output into a missing folder",
         "moire-shot",
         {"--frame", "0", "--palette", "0", "--out", "@no/such/shot.ppm", "--font", font},
         "",
         1},
        {"a stream with a missing font",
         "moire-shot",
         {"--frames", "0:2", "--palette", "0", "--out", "-", "--font", "@missing.ppm"},
         "",
         1},
        {"a stream into a missing folder",
         "moire-shot",
         {"--frames", "0:2", "--palette", "0", "--out", "@no/such/shots.ppm", "--font", font},
         "",
         1},
        {"output onto a full disk",
         "moire-shot",
         {"--frame", "0", "--palette", "0", "--out", "/dev/full", "--font", font},
         "",
         1},
    };
    for (const FailingRun& run : runs) {
        // The rows share the same assertions, so without this trace a failure would not tell which
        // row it came from.
        SCOPED_TRACE(std::string(run.program) + ": " + run.fault);
        const std::string program = BuiltProgram(run.program);
        // A program that was not built fails its own rows but does not end the test, so the rows
        // of the other program still run. An ASSERT here would leave the loop at the first such
        // row.
        if (!fs::exists(program)) {
            ADD_FAILURE() << program << " is not built";
            continue;
        }
        std::vector<std::string> args;
        // "@good.pgm" becomes the scratch path of good.pgm, while "-" and the options pass
        // unchanged. An empty argument would be harmless too, since a[0] of an empty std::string
        // is the NUL character.
        for (const std::string& a : run.args) args.push_back(a[0] == '@' ? path(a.substr(1)) : a);
        // Compared after the expansion and as a whole argument. Where the system has no such
        // device the row is passed over, since its write could not fail in the intended way.
        if (!HasFullDevice() && std::find(args.begin(), args.end(), "/dev/full") != args.end()) {
            continue;
        }
        // Input is decided by length and not by content, so the row of four NUL bytes still counts
        // as input and is written to the scratch file.
        const std::string input = run.input.empty() ? "" : write("stdin", run.input);
        // The two streams go to separate files, so a message printed to the wrong one shows up in
        // the checks below.
        const Ending end = RunProgram(program, args, input, path("out"), path("err"));
        const std::string err = TextFrom(path("err"));
        EXPECT_EQ(end.status, run.status) << err;
        // Checked for the rows that name a file or a device as output too: their standard output
        // must stay just as empty.
        EXPECT_EQ(bytesOf(path("out")), "");
        // The reason instead, on standard error, from the program itself.
        EXPECT_EQ(err.rfind(std::string(run.program) + ": ", 0), 0u) << err;
    }
}

}  // namespace
