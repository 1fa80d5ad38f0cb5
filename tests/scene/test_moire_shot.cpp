// moire-shot run as a separate process: its arguments and exit status, and the logo where the
// frame's glyph pixels show it. That its frames are the demo's own is checked beside the demo's
// tests (tests/demo/test_demo_shot.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/scene/scene.h"
#include "tests/scene/shot.h"
#include "tests/support/scratch.h"
#include "tests/support/system.h"

namespace {

namespace fs = std::filesystem;

// Must match the tool's text to the character, line feed included, because the tests use its
// length to split the error output into message and usage.
const char kUsageLine[] =
    "usage: moire-shot (--frame N | --frames FIRST:LAST) --palette P --out FILE.ppm [--font PATH] "
    "[--max-pixels N]\n";

using shottest::MoireShot;
using shottest::Result;
using shottest::Shoot;

// Bound to the static inside Program(), which is made on its first call, so using it during static
// initialization does not depend on the order of files.
const std::string& kProgram = shottest::Program();

using Image = moire::IMGOwner;

TEST_F(MoireShot, BadArgumentsGetTheUsageLineAndStatusTwo) {
    const fs::path out = ScratchFolder() / "bad-args.ppm";
    const std::string o = out.string();
    // Beside rows with missing, repeated or surplus arguments stand numbers at the edges:
    // 2147483648 is one more than INT32_MAX, the long row of nines does not fit 64 bits either,
    // and 1x has a valid start but a wrong end. A range needs both ends, in order, with a single
    // colon.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--frame", "0", "--palette", "0"},
        {"--frame", "0", "--out", o},
        {"--palette", "0", "--out", o},
        {"--frame", "0", "--palette", "3", "--out", o},
        {"--frame", "0", "--palette", "-1", "--out", o},
        {"--frame", "-1", "--palette", "0", "--out", o},
        {"--frame", "1x", "--palette", "0", "--out", o},
        {"--frame", "", "--palette", "0", "--out", o},
        {"--frame", "2147483648", "--palette", "0", "--out", o},
        {"--frame", "99999999999999999999999", "--palette", "0", "--out", o},
        {"--frame", "0", "--frame", "1", "--palette", "0", "--out", o},
        {"--frame", "0", "--palette", "0", "--out", o, "--size", "2"},
        {"--frame", "0", "--palette", "0", "--out", o, "extra"},
        {"--frame", "0", "--palette", "0", "--out"},
        {"--frame", "0", "--palette", "0", "--out", o, "--font"},
        {"--frame", "0", "--palette", "0", "--out", o, "--max-pixels", "0"},
        {"--frame", "0", "--palette", "0", "--out", o, "--max-pixels", "many"},
        {"--frames", "9:3", "--palette", "0", "--out", o},
        {"--frames", "3", "--palette", "0", "--out", o},
        {"--frames", ":3", "--palette", "0", "--out", o},
        {"--frames", "3:", "--palette", "0", "--out", o},
        {"--frames", "-1:3", "--palette", "0", "--out", o},
        {"--frames", "0:2147483648", "--palette", "0", "--out", o},
        {"--frames", "1:2:3", "--palette", "0", "--out", o},
        {"--frame", "1", "--frames", "1:2", "--palette", "0", "--out", o},
    };
    for (const auto& args : cases) {
        std::string joined;
        // The brackets make an empty argument visible in the trace, as [].
        for (const std::string& a : args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        // Clears what an earlier run may have left, so that the check at the end of the loop
        // speaks of this run.
        fs::remove(out);
        const Result r = Shoot(args);
        EXPECT_EQ(r.status, 2);
        // What was wrong, then the usage line.
        EXPECT_EQ(r.err.rfind("moire-shot: ", 0), 0u) << r.err;
        // The usage text has its one line feed at its end. If the first line feed of the output
        // comes right before the usage text, the message takes exactly one line.
        EXPECT_EQ(r.err.find('\n') + 1, r.err.size() - std::string(kUsageLine).size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - std::string(kUsageLine).size()), kUsageLine);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(out));
    }
    // The message names the argument.
    const struct {
        std::vector<std::string> args;
        std::string named;
    } named[] = {
        {{"--size", "2"}, "unknown option '--size'"},
        {{"--frame", "0", "--palette", "0", "--out", o, "extra"}, "unexpected argument 'extra'"},
        {{"--frame", "1x"}, "invalid value '1x' for --frame"},
        {{"--palette", "0", "--out", o}, "missing --frame or --frames"},
        {{"--frames", "9:3", "--palette", "0", "--out", o},
         "--frames 9:3: the first frame comes after the last"},
        {{"--frames", "9"}, "invalid value '9' for --frames"},
        {{"--frames", "1:2", "--frame", "1", "--palette", "0", "--out", o},
         "give --frame or --frames, not both"},
    };
    for (const auto& row : named) {
        const Result r = Shoot(row.args);
        // Searching backwards from position 0 can match at 0 alone, so this asks whether the
        // output starts with the text; what follows it is left open.
        EXPECT_EQ(r.err.rfind("moire-shot: " + row.named, 0), 0u) << r.err;
    }
}

TEST_F(MoireShot, HelpPrintsTheUsageAndSucceeds) {
    const Result r = Shoot({"--help"});
    EXPECT_EQ(r.status, 0);
    // Dropping the first 6 characters removes "usage:", so the help must open with the same line,
    // written with a capital letter.
    EXPECT_EQ(r.out.rfind("Usage:" + std::string(kUsageLine).substr(6), 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--font"), std::string::npos);
    EXPECT_EQ(r.err, "");
    const Result version = Shoot({"--version"});
    EXPECT_EQ(version.status, 0);
    // Checks the part before the version number, so that a new version does not break the test.
    EXPECT_EQ(version.out.rfind("moire-shot (moire) ", 0), 0u) << version.out;
}

// --out - writes the frame to standard output: the same bytes as the file.
TEST_F(MoireShot, DashWritesTheFrameToStandardOutput) {
    const fs::path out = ScratchFolder() / "dash.ppm";
    ASSERT_EQ(Shoot({"--frame", "3", "--palette", "1", "--out", out.string()}).status, 0);
    // Standard output must carry the picture and nothing else, since one extra byte would make the
    // comparison with the file fail.
    const Result r = Shoot({"--frame", "3", "--palette", "1", "--out", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, ReadBytes(out));
}

// --frames FIRST:LAST writes those frames, both included, one after another, each the bytes
// --frame gives for it; to standard output as to a file.
TEST_F(MoireShot, FramesWriteAStreamOfTheSingleFrames) {
    const fs::path single = ScratchFolder() / "single.ppm";
    // Each call overwrites the same file and returns its bytes. The check inside is an EXPECT
    // because the ASSERT macros return without a value, which a lambda that returns a string
    // cannot do.
    const auto shot = [&](std::int32_t n) {
        EXPECT_EQ(Shoot({"--frame", std::to_string(n), "--palette", "1", "--out", single.string()})
                      .status,
                  0);
        return ReadBytes(single);
    };
    const Result stream = Shoot({"--frames", "100:109", "--palette", "1", "--out", "-"});
    ASSERT_EQ(stream.status, 0) << stream.err;
    EXPECT_EQ(stream.err, "");
    const std::string first = shot(100);
    // With an empty first frame the size would be 0, and the comparisons below would hold between
    // empty strings.
    ASSERT_FALSE(first.empty());
    const std::size_t size = first.size();
    // The frames are equally long and have nothing between them, so frame 100 + i starts at i *
    // size: frame 105 at 5 * size, and the last, 109, at 9 * size.
    ASSERT_EQ(stream.out.size(), 10 * size);
    // Compared inside EXPECT_TRUE, so that a mismatch prints the short label and not the binary
    // frames.
    EXPECT_TRUE(stream.out.substr(0, size) == first) << "frame 100";
    EXPECT_TRUE(stream.out.substr(5 * size, size) == shot(105)) << "the sixth, frame 105";
    EXPECT_TRUE(stream.out.substr(9 * size, size) == shot(109)) << "frame 109";
    // Guards the checks above: if neighbouring frames were equal, a stream that repeats or shifts
    // frames could pass them.
    EXPECT_FALSE(stream.out.substr(5 * size, size) == shot(104)) << "the frames move";

    const fs::path file = ScratchFolder() / "three.ppm";
    ASSERT_EQ(Shoot({"--frames", "7:9", "--palette", "2", "--out", file.string()}).status, 0);
    EXPECT_TRUE(ReadBytes(file) == Shoot({"--frames", "7:9", "--palette", "2", "--out", "-"}).out);
    // A range of one is the one frame.
    EXPECT_TRUE(Shoot({"--frames", "104:104", "--palette", "1", "--out", "-"}).out == shot(104));
}

// A copy of the program in dir/bin, with the font, when given, at dir/<font>.
fs::path Install(const fs::path& dir, const char* font) {
    const fs::path program = dir / "bin" / fs::path(kProgram).filename();
    // The cases install into the same folder one after another. A font left from the case before
    // would be found and hide a failure, so the tree starts empty.
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::copy_file(kProgram, program);
    // A null font gives a tree without one, for the test that expects the search to fail.
    if (font != nullptr) {
        fs::create_directories((dir / font).parent_path());
        fs::copy_file(MOIRE_SOURCE_DIR "/data/font8x8.ppm", dir / font);
    }
    return program;
}

// Without --font the font comes from the working directory, else from beside the program,
// else from the installed data folder ../share/moire seen from the program's folder.
TEST_F(MoireShot, WithoutFontTheFontIsFoundWhereItIsInstalled) {
    // The working directory is searched first, so the runs start in a folder that gets no font;
    // otherwise the places beside the program would not be tried.
    const fs::path elsewhere = ScratchFolder() / "elsewhere";
    fs::create_directories(elsewhere);
    const struct {
        const char* layout;
        const char* font;
    } cases[] = {
        {"beside the program", "bin/font8x8.ppm"},
        {"in the installed data folder", "share/moire/font8x8.ppm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        // The program lies in tree/bin, so the second case's tree/share/moire is ../share/moire as
        // seen from its folder.
        const fs::path program = Install(ScratchFolder() / "tree", c.font);
        const fs::path out = ScratchFolder() / "found.ppm";
        fs::remove(out);
        const Result r =
            Shoot({"--frame", "0", "--palette", "0", "--out", out.string()}, elsewhere, program);
        EXPECT_EQ(r.status, 0) << r.err;
        // Joining the two outputs checks in one step that both are empty, and a failure shows
        // whichever has text.
        EXPECT_EQ(r.out + r.err, "");
        EXPECT_TRUE(fs::exists(out));
    }
}

TEST_F(MoireShot, AMissingFontOrAnUnwritableFileGivesStatusOne) {
    const fs::path out = ScratchFolder() / "no-font.ppm";
    fs::remove(out);
    const fs::path empty = ScratchFolder() / "empty";
    fs::create_directories(empty);
    // Makes sure that the first place searched has no font, even if the folder was there before.
    fs::remove(empty / "font8x8.ppm");
    const fs::path fontless = Install(ScratchFolder() / "fontless", nullptr);
    // The program comes last and has a default, so a row that leaves it out runs the built tool.
    // The row without a font names the bare installation, because a font beside the built tool
    // could otherwise be found.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        fs::path dir;
        std::string named;
        fs::path program = kProgram;
    };
    const Case cases[] = {
        {"named font missing",
         {"--frame", "0", "--palette", "0", "--out", out.string(), "--font", "/nonexistent.ppm"},
         MOIRE_BINARY_DIR,
         "/nonexistent.ppm"},
        {"no font8x8.ppm in the working directory, beside the program or installed",
         {"--frame", "0", "--palette", "0", "--out", out.string()},
         empty,
         "font8x8.ppm",
         fontless},
        {"output folder missing",
         {"--frame", "0", "--palette", "0", "--out", "/nonexistent-folder/shot.ppm"},
         MOIRE_BINARY_DIR,
         "/nonexistent-folder/shot.ppm"},
        {"full disk",
         {"--frame", "0", "--palette", "0", "--out", "/dev/full"},
         MOIRE_BINARY_DIR,
         "/dev/full"},
        {"a pixel budget smaller than the font image",
         {"--frame", "0", "--palette", "0", "--out", out.string(), "--max-pixels", "1000", "--font",
          MOIRE_SOURCE_DIR "/data/font8x8.ppm"},
         MOIRE_BINARY_DIR,
         MOIRE_SOURCE_DIR "/data/font8x8.ppm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without such a device the run would not meet a full disk, so the row is left out.
        if (c.named == "/dev/full" && !HasFullDevice()) continue;
        const Result r = Shoot(c.args, c.dir, c.program);
        // Status 1 stands for a run that failed although its arguments were well formed; wrong
        // arguments give 2.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("moire-shot: " + c.named + ": ", 0), 0u) << r.err;
        // The first line feed is also the last character: one line with the reason, and no usage
        // text after it.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // The file was removed before the loop and no row may create it, so a font that cannot be
        // read must stop the run before the output is made.
        EXPECT_FALSE(fs::exists(out));
    }
}

// --font - reads the font from standard input, as a file: the same frame, and the reader's
// reason when what comes is no font.
TEST_F(MoireShot, DashAsTheFontIsStandardInput) {
    const std::string out = (ScratchFolder() / "frame.ppm").string();
    const std::string fromFile = (ScratchFolder() / "file.ppm").string();
    const std::string err = (ScratchFolder() / "err").string();
    const std::string font = MOIRE_SOURCE_DIR "/data/font8x8.ppm";
    // The reference frame, drawn with the same font given by name; the piped run differs from it
    // just in where the font comes from.
    ASSERT_EQ(Shoot({"--frame", "3", "--palette", "1", "--font", font, "--out", fromFile}).status,
              0);
    const std::vector<std::string> args = {"--frame", "3", "--palette", "1",
                                           "--font",  "-", "--out",     out};
    const Ending piped = RunProgram(kProgram, args, font, "", err);
    EXPECT_EQ(piped.status, 0) << TextFrom(err);
    EXPECT_TRUE(ReadBytes(out) == ReadBytes(fromFile));
    // Removes the frame of the run that succeeded, so that the last check is about the run without
    // input.
    fs::remove(out);
    const Ending empty = RunProgram(kProgram, args, "", "", err);
    EXPECT_EQ(empty.status, 1);
    // The message says "standard input" where a file's name would stand, not the dash from the
    // arguments.
    EXPECT_EQ(TextFrom(err), "moire-shot: standard input: the data is empty\n");
    EXPECT_FALSE(fs::exists(out));
}

// A FIFO font whose writer sends separators without end: the reader's bound ends it.
TEST_F(MoireShot, AFontFromAFifoWithoutEndIsRefused) {
    const std::string fifoPath = (ScratchFolder() / "font.ppm").string();
    // The header announces 2 x 2 pixels and the sample 1 fills pixel (0, 0), so the reader is
    // looking for pixel (1, 0) when the blanks begin. Blocks of 4096 reach its limit of 65536
    // after about sixteen. The object has to live until Shoot returns, as it feeds the pipe.
    const EndlessFifo fifo(fifoPath, "P2 2 2 255\n1 ", std::string(4096, ' '));
    if (!fifo.made()) GTEST_SKIP() << "no FIFOs among the files here";
    const Result r = Shoot({"--frame", "0", "--palette", "0", "--font", fifoPath, "--out",
                            (ScratchFolder() / "o.ppm").string()});
    // Getting here at all shows that the limit works: Shoot waits for the tool to end, and the
    // input itself has no end.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "moire-shot: " + fifoPath +
                         ": the plain raster has more than 65536 bytes of white space and "
                         "comments before pixel (1, 0)\n");
}

// Pixels of the text cell (col, row) of image, as the font draws code into a black cell.
bool CellShows(const IMG* image, const IMG* font, std::int32_t col, std::int32_t row,
               std::int32_t code) {
    // Glyphs are 8 x 8 and fill the font image row by row. The division drops the remainder before
    // the multiplication by 8, which gives the top line of the glyph's row. In a font image 128
    // wide, code 124 gives 992, so fx = 992 % 128 = 96 and fy = 7 * 8 = 56. The image's width must
    // be a multiple of 8, and the cell must lie inside the image, as no bounds are checked.
    const std::int32_t fx = code * 8 % font->width, fy = code * 8 / font->width * 8;
    for (std::int32_t y = 0; y < 8; ++y)
        for (std::int32_t x = 0; x < 8; ++x) {
            const std::uint32_t want = font->pixels[(fy + y) * font->width + fx + x];
            if (image->pixels[(row * 8 + y) * image->width + col * 8 + x] != want) return false;
        }
    return true;
}

TEST_F(MoireShot, TheLogoSitsOnItsPathInTheFramesImage) {
    struct Case {
        std::int32_t frame, column, row;
    };
    // The positions lie around (30, 22), 20 columns to either side and 9 rows up and down. With 21
    // x 7 cells the logo reaches column 70 and row 37 at most, inside the 80 x 50 cells of the
    // frame, so the cells just outside it can be looked at too.
    const Case cases[] = {{0, 50, 22}, {14, 30, 31}, {29, 10, 22}, {43, 30, 13}};
    Image font(IMGLoadPNM(MOIRE_SOURCE_DIR "/data/font8x8.ppm"));
    ASSERT_TRUE(font);
    for (std::int32_t palette = 0; palette < 3; ++palette)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "frame " << c.frame << " palette " << palette);
            const fs::path out = ScratchFolder() / "logo.ppm";
            fs::remove(out);
            const Result r = Shoot({"--frame", std::to_string(c.frame), "--palette",
                                    std::to_string(palette), "--out", out.string()});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out + r.err, "");
            Image image(IMGLoadPNM(out.string().c_str()));
            ASSERT_TRUE(image);
            // The size is settled before cells are compared, because CellShows works out pixel
            // positions from it without checking them.
            ASSERT_EQ(image->width, 640);
            ASSERT_EQ(image->height, 400);
            // The logo's rows are 22 characters apart in kLogo, of which the first 21 are
            // compared; row 2, column 3 is at 2 * 22 + 3 = 47.
            for (std::int32_t row = 0; row < 7; ++row)
                for (std::int32_t col = 0; col < 21; ++col)
                    ASSERT_TRUE(CellShows(image.get(), font.get(), c.column + col, c.row + row,
                                          moire::scene::kLogo[row * 22 + col]))
                        << col << ", " << row;
            // One cell further out, the frame is a checker tile or a blank, never the logo's.
            EXPECT_FALSE(CellShows(image.get(), font.get(), c.column - 1, c.row, '|'));
            // The logo covers columns c.column to c.column + 20, so this is the first cell to its
            // right: column 71 in frame 0.
            EXPECT_FALSE(CellShows(image.get(), font.get(), c.column + 21, c.row, '|'));
            EXPECT_FALSE(CellShows(image.get(), font.get(), c.column, c.row - 1, '|'));
            // Frame 0 uses the palette's tiles: the first layer's tile fills cell (4, 0).
            if (c.frame == 0) {
                // The palettes' tiles are four codes apart, so the first layer's tile is code 0, 4
                // or 8 for palettes 0, 1 and 2.
                EXPECT_TRUE(CellShows(image.get(), font.get(), 4, 0, palette * 4));
            }
        }
}

}  // namespace
