// Runs the built moire-img program and checks its files, output and exit status.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "moire/img/geometry.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"
#include "tests/support/system.h"

namespace {

namespace fs = std::filesystem;

// Drives the command-line program as a child process and judges it by its exit status, its two
// output streams and the files it leaves in a scratch folder. run() sends the streams to files
// there and hands their contents back as an Outcome, while ppm() builds the exact bytes of an
// expected image. Expected results are spelled out, taken from a second route through the program,
// or made by calling the library directly. Status 0 is success, 1 a failed read or write, 2 bad
// usage. The interrupt test drives a Child itself, because run() returns only after the program
// has ended.
const std::string kProgram = BuiltProgram("moire-img");
// What the program writes between the size line and the raster. Images are compared byte for byte,
// so a change to the header the writer produces must be made here too.
const std::string kPpmHeaderTail =
    "# Velmarin,\n# 20081111,\n# Free to copy, use and share.\n255\n";

// What one run left behind. out stays empty when the output was sent to a place of the caller's
// choosing, so an empty out proves nothing there.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class MoireImg : public ScratchTest {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so an unbuilt program shows up as
    // this message and not as a string of odd statuses.
    void SetUp() override { ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built"; }

    // Runs the program with the arguments; standard input is the file `input` through a pipe,
    // or the null device without one, and standard output a file unless `out` names another.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "",
                const std::string& out = "") const {
        // The same two files serve each run of a test, so their contents must be read before the
        // next run replaces them.
        const Ending end =
            RunProgram(kProgram, args, input, out.empty() ? path("stdout") : out, path("stderr"));
        // Output sent elsewhere is not read back: /dev/full, for one, yields zero bytes without
        // end when read.
        return {end.status, out.empty() ? bytesOf(path("stdout")) : "", TextFrom(path("stderr"))};
    }
};

// The raster must hold w * h * 3 bytes, which is not checked here. One containing NUL bytes has to
// come as a std::string with an explicit length, since a plain literal would be cut at the first
// NUL.
std::string ppm(int w, int h, const std::string& raster) {
    return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + kPpmHeaderTail + raster;
}

// Counts line feeds, not pieces of text, so a message lacking its final line feed counts as 0 and
// a check for one line also demands that ending.
int lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

TEST_F(MoireImg, HelpListsEveryCommandAndTheReadersWays) {
    Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Each phrase is looked for as one unbroken string, so rewrapping the help text in the middle
    // of a phrase fails the test just as removing it would.
    for (const char* word :
         {"Usage: moire-img", "load IN OUT", "parse IN OUT", "to-text IN OUT", "from-text IN OUT",
          "scale W H IN OUT", "rotate ANGLE IN OUT", "line X0 Y0 X1 Y1", "--version",
          "standard input", "a 1 is white", "pamdepth 255", "agree on bitmaps", "P7",
          "byte 128-255 counts as white space", "more than 64 KiB", "refuses 1A2",
          "netpbm refuses any sample above the maximum value", "2^28 pixels"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the start, which makes it a "begins with" test; the
    // version number after the prefix is left open.
    EXPECT_EQ(version.out.rfind("moire-img (moire) ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("MIT"), std::string::npos) << version.out;
    EXPECT_EQ(version.err, "");
}

// Bad usage: a line naming what was wrong, then the usage line; status 2, nothing written.
TEST_F(MoireImg, BadUsageExitsTwoNamingTheFault) {
    const struct {
        const char* fault;
        std::vector<std::string> args;
        std::string named;
    } rows[] = {
        {"no command", {}, "no command"},
        {"unknown command", {"rotate-all", "a", "b"}, "'rotate-all'"},
        {"unknown option", {"--frobnicate", "load", "a", "b"}, "'--frobnicate'"},
        {"unknown option after the command", {"load", "a", "b", "--fast"}, "'--fast'"},
        {"too few arguments", {"load", "in.pnm"}, "not 1"},
        {"too many arguments", {"to-text", "a", "b", "c"}, "not 3"},
        {"size that is not a number", {"scale", "4x", "2", "a", "b"}, "'4x'"},
        {"size with a plus sign", {"scale", "+4", "2", "a", "b"}, "'+4'"},
        {"angle beyond 32 bits", {"rotate", "4294967296", "a", "b"}, "'4294967296'"},
        {"coordinate with a sign only", {"line", "0", "-", "1", "1"}, "'-'"},
        {"line with three numbers", {"line", "0", "0", "1"}, "not 3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        Outcome r = run(row.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(lines(r.err), 2) << r.err;
        EXPECT_EQ(r.err.rfind("moire-img: ", 0), 0u) << r.err;
        // Only the first line is searched, so a word that merely appears in the usage line cannot
        // pass for naming the fault.
        EXPECT_NE(r.err.substr(0, r.err.find('\n')).find(row.named), std::string::npos) << r.err;
        // The leading line feed demands that the usage text starts a line; with exactly two lines
        // counted above, that is the second.
        EXPECT_NE(r.err.find("\nusage: moire-img "), std::string::npos) << r.err;
    }
    // Help wins over everything else on the line.
    EXPECT_EQ(run({"--help", "load"}).status, 0);
}

TEST_F(MoireImg, CommandsConvertBetweenFormats) {
    // The first sample, 10, is also the code of a line feed. A reader that skipped more than the
    // single white space after 255 would swallow it and shift the raster.
    const std::string greys = write("grey.pgm", std::string("P5\n2 1\n255\n\x0A\xFF", 13));
    const std::string text = write("red.txt", "IMG{\nP3\n1 1\n255\n255   0   0\n}\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        // The whole output file. A grey sample becomes three equal channels, so the samples 10 and
        // 255 give six bytes, and in text each number is padded to three columns.
        std::string want;
    } cases[] = {
        {"load", {"load", greys, path("out")}, ppm(2, 1, "\x0A\x0A\x0A\xFF\xFF\xFF")},
        {"parse", {"parse", greys, path("out")}, ppm(2, 1, "\x0A\x0A\x0A\xFF\xFF\xFF")},
        {"to-text",
         {"to-text", greys, path("out")},
         "IMG{\nP3\n2 1\n255\n 10  10  10 255 255 255\n}\n"},
        {"from-text", {"from-text", text, path("out")}, ppm(1, 1, std::string("\xFF\0\0", 3))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a run that wrote nothing could pass on the file left by the case before
        // it.
        fs::remove(path("out"));
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(bytesOf(path("out")), c.want);
    }
}

// A raw raster cut short: both readers, the file's and the memory's, read every missing byte as
// -1 (all channels set; in a bitmap, white), as the library's readers of the same bytes do.
TEST_F(MoireImg, ShortRawRasterReadsAlikeInBothReaders) {
    // The raster needs 2 * 2 * 3 = 12 bytes and has 4: one whole pixel and the first byte of the
    // second.
    const std::string cut = write("cut.ppm", "P6\n2 2\n255\n\x01\x02\x03\x04");
    for (const char* command : {"load", "parse"}) {
        SCOPED_TRACE(command);
        Outcome r = run({command, cut, path("out")});
        EXPECT_EQ(r.status, 0) << r.err;
        // The second pixel comes out wholly white: its lone byte 04 is dropped, not kept as a red
        // value. So 3 bytes survive and 9 are FF.
        EXPECT_EQ(bytesOf(path("out")), ppm(2, 2, "\x01\x02\x03" + std::string(9, '\xFF')));
    }

    // A bitmap whose header ends at the end of the file.
    const std::string bare = write("bare.pbm", "P4 9 2");
    // Rows 9 pixels wide take 2 bytes each, so all 4 raster bytes are missing. A missing byte has
    // all its bits set and a 1 is white here, giving 18 white pixels, or 54 bytes of FF.
    Outcome bits = run({"parse", bare, path("bits")});
    EXPECT_EQ(bits.status, 0);
    EXPECT_EQ(bytesOf(path("bits")), ppm(9, 2, std::string(9 * 2 * 3, '\xFF')));
}

// Every failure: one line "moire-img: FILE: reason" on standard error and status 1, whether the
// program or the library refused; nothing on standard output.
TEST_F(MoireImg, FailuresExitOneNamingTheFileAndTheReason) {
    const std::string bad = write("bad.pnm", "P9 1 1 255\n");
    const std::string p7 = write("p7.pam", "P7\nWIDTH 1\nHEIGHT 1\n");
    // 99999 * 99999 is nearly 10^10 pixels, far beyond the 2^28 that the help text mentions.
    const std::string huge = write("huge.pnm", "P6 99999 99999 255\n");
    const std::string notText = write("not.txt", "hello");
    // A valid image, used by the rows where the output side or the requested size is at fault.
    const std::string good = write("good.pgm", "P2 1 1 255 7\n");
    const std::string zero = write("zero.pgm", "P5 0 4 255\n");
    const std::string empty = write("empty.pgm", "");
    // No line feed ends the comment, so it swallows the rest of the file and the maximum value is
    // never reached.
    const std::string endless = write("endless.ppm", "P6 2 2 # never ends");
    // 4294967296 is 2^32, which would wrap to 0 if kept in 32 bits; the message must show the
    // number as written.
    const std::string wideMax = write("wide.ppm", "P6 2 1 4294967296\n");
    // The header line fills bytes 0 to 10 and "1 2" with its line feed bytes 11 to 14, then "3"
    // and a space take 15 and 16. The x is therefore byte 17, at column 1 of row 1, as the
    // expected message says.
    const std::string junk = write("junk.pgm", "P2 2 2 255\n1 2\n3 x\n");
    const std::string noPixels = write("none.txt", "IMG{\nP3\n0 2111111131\n255\n");
    const std::string missing = path("missing.pnm");
    const std::string noFolder = path("no/such/folder/out");
    const std::string folder = ScratchFolder().string();
    // named is the file the message must blame: the input when reading fails, the output when
    // writing does. Scaling to 0 x 0 also blames the output, since its input is good.
    const struct {
        const char* fault;
        std::vector<std::string> args;
        std::string named;
        std::string reason;
    } rows[] = {
        {"load of a missing file", {"load", missing, path("o")}, missing, "No such file"},
        {"load of a folder", {"load", folder, path("o")}, folder, "Is a directory"},
        {"load of an empty file", {"load", empty, path("o")}, empty, "empty"},
        {"load of a bad magic", {"load", bad, path("o")}, bad, "P9"},
        {"load of P7", {"load", p7, path("o")}, p7, "P7"},
        {"load of text", {"load", notText, path("o")}, notText, "not a PNM image"},
        {"parse of a missing file", {"parse", missing, path("o")}, missing, "No such file"},
        {"parse of a size that cannot be made", {"parse", huge, path("o")}, huge, ""},
        {"load of a zero width", {"load", zero, path("o")}, zero, "width or height of 0"},
        {"parse of a zero width", {"parse", zero, path("o")}, zero, ""},
        {"load of a comment that never ends",
         {"load", endless, path("o")},
         endless,
         "ends inside the PNM header"},
        {"parse of a comment that never ends", {"parse", endless, path("o")}, endless, ""},
        {"load of a maximum value of 2^32",
         {"load", wideMax, path("o")},
         wideMax,
         "a maximum value of 4294967296, beyond 65535"},
        // Row 0 is whole; row 1 fails, and so does the command.
        {"load of junk in the second row",
         {"load", junk, path("o")},
         junk,
         "'x' at byte 17 (pixel 1, 1)"},
        {"scale of junk in the second row", {"scale", "2", "4", junk, path("o")}, junk, "'x'"},
        {"to-text of a bad magic", {"to-text", bad, path("o")}, bad, "P9"},
        {"from-text of an image with no pixels",
         {"from-text", noPixels, path("o")},
         noPixels,
         "an image of 0 x 2111111131 pixels"},
        {"from-text of a missing file", {"from-text", missing, path("o")}, missing, "No such"},
        {"from-text of text without IMG", {"from-text", notText, path("o")}, notText, "IMG"},
        {"load into a missing folder", {"load", good, noFolder}, noFolder, "No such file"},
        {"to-text into a missing folder", {"to-text", good, noFolder}, noFolder, "No such"},
        {"load into a folder", {"load", good, folder}, folder, "Is a directory"},
        {"writing to a full disk", {"load", good, "/dev/full"}, "/dev/full", "No space"},
        {"scaling to no pixels", {"scale", "0", "0", good, path("o")}, path("o"), "0 x 0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        if (row.named == "/dev/full" && !HasFullDevice()) continue;
        Outcome r = run(row.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        // The message must begin with the program and the blamed file, so naming the wrong one of
        // IN and OUT fails even if the reason is right.
        EXPECT_EQ(r.err.rfind("moire-img: " + row.named + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(row.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // No row may create this file, not even the one whose first row of pixels was good. It is
    // checked once after the loop, so a failure here does not tell which row left it.
    EXPECT_FALSE(fs::exists(path("o")));
}

// "-" is standard input and output, and standard input is read by the file reader's rules even
// from a pipe: `load -` gives what `load FILE` gives, also where the memory reader would differ,
// and so does a pipe with far too little of its raster.
TEST_F(MoireImg, StandardInputReadsLikeTheFile) {
    // In the 64 KiB row, "P6 1 1 " is 7 bytes and the padding 65527, so "25" ends the first 65536
    // bytes and the last "5" begins the next block; a reader that lost its place would see 25 or
    // 5. The refused pixmap holds 10 bytes of the 270000 it needs, unlike the slightly short one,
    // which is still read.
    const struct {
        const char* name;
        std::string bytes;
        bool refused = false;
    } inputs[] = {
        {"plain bitmap digits without spaces, then more digits", "P1 4 1 0110 1 1 0"},
        // Each digit is a pixel: the reader stops after the fourth.
        {"plain bitmap digits followed by far more digits", "P1 4 1\n0110" + std::string(500, '1')},
        {"comment right after a number", "P2 2 1 255#c\n7 9"},
        {"raw bitmap 10 wide", std::string("P4 10 2\n\xC0\x40\x80\x00", 12)},
        {"raw pixmap cut short", "P6 2 2 255\n\x01\x02\x03\x04"},
        {"raw bytes with NUL and line feeds", std::string("P5 3 1 255\n\0\n\r", 14)},
        {"raw pixmap followed by other bytes", "P6 1 1 255\nabcdef"},
        {"plain raster followed by far more text", "P2 2 1 255 7 9\n" + std::string(500, '#')},
        {"last number of the header across a 64 KiB block",
         "P6 1 1 " + std::string((1 << 16) - 9, ' ') + "255\nabc"},
        // Refused, a file before its raster is read, a pipe once it ends, with the same reason.
        {"raw pixmap holding far too little of its raster", "P6 300 300 255\n0123456789", true},
        {"plain greymap holding far too little of its raster", "P2 300 300 255\n1 2 3", true},
    };
    // What follows "moire-img: FILE: ".
    const auto reason = [](const std::string& err) {
        // The search starts after the program's own prefix, whose colon would otherwise match
        // first. From "moire-img: standard input: X" it leaves X, so messages naming different
        // files can be compared.
        const std::size_t named = err.find(": ", std::string("moire-img: ").size());
        return named == std::string::npos ? err : err.substr(named + 2);
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string file = write("in.pnm", input.bytes);
        // Loading from the named file sets the standard; the piped runs below must match it in
        // status and bytes, or in reason when refused.
        Outcome fromFile = run({"load", file, path("want.ppm")});
        if (input.refused) {
            EXPECT_EQ(fromFile.status, 1);
            EXPECT_NE(fromFile.err.find("raster that needs"), std::string::npos) << fromFile.err;
            Outcome piped = run({"load", "-", "-"}, file);
            EXPECT_EQ(piped.status, 1);
            EXPECT_EQ(reason(piped.err), reason(fromFile.err));
            EXPECT_EQ(piped.out, "");
            continue;
        }
        ASSERT_EQ(fromFile.status, 0) << fromFile.err;
        Outcome piped = run({"load", "-", "-"}, file);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(piped.out, bytesOf(path("want.ppm")));
        // Standard input with a named output is a third route, so a fault in either end of the
        // pipe shows up separately.
        Outcome toFile = run({"load", "-", path("got.ppm")}, file);
        EXPECT_EQ(toFile.status, 0) << toFile.err;
        EXPECT_EQ(bytesOf(path("got.ppm")), bytesOf(path("want.ppm")));
    }
}

TEST_F(MoireImg, EveryCommandTakesDashForInputAndOutput) {
    const std::string grey = write("grey.pgm", std::string("P5\n2 1\n255\n\x0A\xFF", 13));
    const std::string text = write("red.txt", "IMG{\nP3\n1 1\n255\n255   0   0\n}\n");
    // args must end with the input and then the output, because the loop replaces exactly those
    // two places by position. input is the file fed through the pipe.
    const struct {
        std::vector<std::string> args;
        std::string input;
    } rows[] = {
        {{"load", "-", "-"}, grey},
        {{"parse", "-", "-"}, grey},
        {{"to-text", "-", "-"}, grey},
        {{"from-text", "-", "-"}, text},
        {{"scale", "4", "3", "-", "-"}, grey},
        {{"rotate", "100", "-", "-"}, grey},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args[0]);
        std::vector<std::string> toFile = row.args;
        // The same command with real files gives the expected bytes, so this test checks that both
        // routes agree, not that the picture is right.
        toFile.back() = path("want");
        toFile[toFile.size() - 2] = row.input;
        ASSERT_EQ(run(toFile).status, 0);
        Outcome piped = run(row.args, row.input);
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.out, bytesOf(path("want")));
    }

    // The pipeline of two programs: a plain bitmap to P6 and on to IMG text.
    if (!HasPosixShell()) return;
    // Single quotes protect spaces in the paths. The first program's 1 is white and its 0 black,
    // hence 255 255 255 and then 0 0 0 at the end of the chain.
    const std::string command = "printf 'P1 2 1 1 0' | '" + kProgram + "' load - - | '" + kProgram +
                                "' to-text - - > '" + path("chain") + "'";
    // A shell pipeline reports the status of its last program only; a failure of the first shows
    // in the comparison of bytes below.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(bytesOf(path("chain")), "IMG{\nP3\n2 1\n255\n255 255 255   0   0   0\n}\n");
}

// A failure never leaves an image on standard output with status 0: a refused input writes no
// image bytes, a full disk gives status 1 and the reason.
TEST_F(MoireImg, StandardOutputGetsAWholeImageOrStatusOne) {
    const std::string good = write("good.pgm", "P2 1 1 255 7\n");
    const std::string bad = write("bad.pnm", "P9\n");
    Outcome refused = run({"load", bad, "-"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    // The input is good and the size has no pixels, so the fault is laid on the output, which for
    // "-" must be called standard output.
    Outcome nothing = run({"scale", "0", "3", good, "-"});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_EQ(nothing.out, "");
    EXPECT_EQ(nothing.err.rfind("moire-img: standard output: ", 0), 0u) << nothing.err;

    if (!HasFullDevice()) return;
    // The first entry spells out its type because the list's element type is deduced from it; the
    // bare braces after it are then converted.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"load", good, "-"},
                                                 {"to-text", good, "-"},
                                                 {"line", "0", "0", "9", "9"},
                                                 {"--help"},
                                                 {"--version"}}) {
        SCOPED_TRACE(args[0]);
        Outcome full = run(args, "", "/dev/full");
        // Output as short as the version text can sit in a buffer until the program flushes it, so
        // the full disk may show only at the very end. Status 1 requires that this late failure be
        // noticed too.
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err,
                  "moire-img: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    }
}

// Interrupted while it waits for more of standard input, the program removes the file it was
// writing beside OUT and ends as the interrupt would; standard input, read as it comes, puts
// nothing in the temporary folder.
TEST_F(MoireImg, InterruptLeavesNoTemporaryFile) {
    // A folder of its own, handed to the program as its temporary folder, so that anything found
    // in it was put there by this run.
    const std::string tmp = path("tmp");
    fs::create_directories(tmp);
    Launch launch;
    launch.args = {"load", "-", path("out.ppm")};
    launch.input = Launch::Input::Pipe;
    launch.err = path("stderr");
    launch.environment = TemporaryFolderIs(tmp);
    launch.interruptible = true;
    Child child(kProgram, launch);
    ASSERT_TRUE(child.started());
    // Standard input stays open and nearly empty: the reader waits for more.
    ASSERT_TRUE(child.send("P6\n"));
    // Gives the program time to start, create its file beside OUT and block on the pipe. An
    // interrupt sent earlier could find nothing to clean up, and the test would pass without
    // trying the removal.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Checked while the program is still running: a copy of standard input kept there would be
    // visible now, but might be gone after the interrupt.
    EXPECT_TRUE(fs::is_empty(tmp));
    child.interrupt();
    const Ending end = child.wait();
    // The program must be ended by the signal itself, as a shell expects of an interrupted
    // command, and not merely exit with a failing status.
    EXPECT_TRUE(EndedBy(end, SIGINT)) << end.status << " " << end.signal;
    EXPECT_TRUE(fs::is_empty(tmp)) << "a temporary file was left";
    EXPECT_FALSE(fs::exists(path("out.ppm")));
    // The file being written lies in OUT's folder, not in the temporary one, so that folder has to
    // be searched as well.
    for (const auto& entry : fs::directory_iterator(ScratchFolder())) {
        EXPECT_EQ(entry.path().filename().string().rfind(".moire-tmp", 0), std::string::npos)
            << entry.path();
    }
}

// P6 to IMG text and back gives the same file, for a picture with every byte value.
TEST_F(MoireImg, TextRoundTripsThroughTheTool) {
    std::string raster;
    // 37 is odd, so the 105 bytes all differ: 0, 37, 74 and so on, wrapping at the eighth to 259 -
    // 256 = 3.
    for (int i = 0; i < 7 * 5 * 3; ++i) raster += static_cast<char>(i * 37 % 256);
    const std::string original = write("in.ppm", ppm(7, 5, raster));
    Outcome toText = run({"to-text", original, path("text")});
    EXPECT_EQ(toText.status, 0) << toText.err;
    Outcome fromText = run({"from-text", path("text"), path("back.ppm")});
    EXPECT_EQ(fromText.status, 0) << fromText.err;
    // The header is compared too, so the original has to be in the program's own form, which is
    // why ppm() builds it.
    EXPECT_EQ(bytesOf(path("back.ppm")), bytesOf(original));
}

using Image = moire::IMGOwner;

TEST_F(MoireImg, GeometryCommands) {
    const std::string pair = write("pair.ppm", ppm(2, 1, std::string("\xFF\0\0\0\0\xFF", 6)));
    // A red and a blue pixel scaled from 2 to 4 wide become red, red, blue, blue; doubling the
    // height repeats that row. The explicit length keeps the NUL bytes.
    const std::string row("\xFF\0\0\xFF\0\0\0\0\xFF\0\0\xFF", 12);

    Outcome scaled = run({"scale", "4", "2", pair, path("scaled")});
    EXPECT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_EQ(bytesOf(path("scaled")), ppm(4, 2, row + row));

    // The tool writes what the library makes of the turned image.
    Image source(IMGLoadPNM(pair.c_str()));
    // The same angle goes to the library and to the program, so the comparison shows that the two
    // agree and leaves the correctness of the turning itself untested here.
    Image turned(IMGRotate(source.get(), 128));
    ASSERT_NE(turned, nullptr);
    ASSERT_TRUE(IMGSavePPM(turned.get(), path("expected").c_str()));
    Outcome rotated = run({"rotate", "128", pair, path("rotated")});
    EXPECT_EQ(rotated.status, 0) << rotated.err;
    EXPECT_EQ(bytesOf(path("rotated")), bytesOf(path("expected")));

    Outcome flat = run({"line", "0", "0", "3", "0"});
    EXPECT_EQ(flat.status, 0);
    EXPECT_EQ(flat.out, "0 0\n1 0\n2 0\n3 0\n");
    // Negative coordinates must be taken as numbers, not as unknown options, and the points must
    // come in order from the first end to the second, here with x falling.
    Outcome back = run({"line", "2", "-1", "-3", "1"});
    EXPECT_EQ(back.status, 0);
    std::string want;
    std::int32_t* points = IMGLinePoints(2, -1, -3, 1);
    ASSERT_NE(points, nullptr);
    // Element 0 bounds the index and is not a coordinate; the points follow as pairs, with x at
    // the odd indexes and y right after.
    for (std::int32_t i = 1; i < points[0]; i += 2) {
        want += std::to_string(points[i]) + " " + std::to_string(points[i + 1]) + "\n";
    }
    // The array comes from the C library's heap and belongs to the caller, so it is released with
    // free, not delete.
    std::free(points);
    EXPECT_EQ(back.out, want);

    // -1 is a well-formed number, so this is not bad usage with status 2: the command runs and
    // fails with status 1. The message names the input here, whereas a size of 0 names the output.
    Outcome negative = run({"scale", "-1", "2", pair, path("o")});
    EXPECT_EQ(negative.status, 1);
    EXPECT_EQ(negative.out, "");
    EXPECT_EQ(lines(negative.err), 1);
    EXPECT_NE(negative.err.find(pair), std::string::npos);
}

}  // namespace
