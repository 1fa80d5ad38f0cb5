// Runs the built moire-img program and checks its files, output and exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "img/geometry.h"
#include "img/img.h"
#include "img/img_owner.h"
#include "img/pnm.h"
#include "img/writers.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(MOIRE_BINARY_DIR) + "/moire-img";
const std::string kPpmHeaderTail =
    "# Velmarin,\n# 20081111,\n# Free to copy, use and share.\n255\n";

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class MoireImg : public ScratchTest {
  protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built"; }

    Outcome run(const std::vector<std::string>& args) const {
        std::string command = "'" + kProgram + "'";
        for (const auto& a : args) command += " '" + a + "'";
        command += " > '" + path("stdout") + "' 2> '" + path("stderr") + "' < /dev/null";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, bytesOf(path("stdout")),
                bytesOf(path("stderr"))};
    }
};

std::string ppm(int w, int h, const std::string& raster) {
    return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + kPpmHeaderTail + raster;
}

int lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

TEST_F(MoireImg, HelpListsEveryCommand) {
    Outcome r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char* word :
         {"usage: moire-img", "load IN OUT", "parse IN OUT", "to-text IN OUT", "from-text IN OUT",
          "scale W H IN OUT", "rotate ANGLE IN OUT", "line X0 Y0 X1 Y1"}) {
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
}

TEST_F(MoireImg, BadUsageExitsTwoWithAUsageLine) {
    const struct {
        const char* fault;
        std::vector<std::string> args;
    } rows[] = {
        {"no command", {}},
        {"unknown command", {"rotate-all", "a", "b"}},
        {"too few arguments", {"load", "in.pnm"}},
        {"too many arguments", {"to-text", "a", "b", "c"}},
        {"help with arguments", {"--help", "load"}},
        {"size that is not a number", {"scale", "4x", "2", "a", "b"}},
        {"angle beyond 32 bits", {"rotate", "4294967296", "a", "b"}},
        {"coordinate with a sign only", {"line", "0", "-", "1", "1"}},
        {"line with three numbers", {"line", "0", "0", "1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        Outcome r = run(row.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("usage: moire-img ", 0), 0u) << r.err;
        EXPECT_EQ(lines(r.err), 1);
    }
}

TEST_F(MoireImg, CommandsConvertBetweenFormats) {
    const std::string greys = write("grey.pgm", std::string("P5\n2 1\n255\n\x0A\xFF", 13));
    const std::string text = write("red.txt", "IMG{\nP3\n1 1\n255\n255   0   0\n}\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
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
        fs::remove(path("out"));
        Outcome r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(bytesOf(path("out")), c.want);
    }
}

// A raw raster cut short: the file reader reads -1 bytes (all channels set), the parser gets
// zero bytes up to the declared size instead of reading past its buffer.
TEST_F(MoireImg, ShortRawRasterIsPaddedForTheParser) {
    const std::string cut = write("cut.ppm", "P6\n2 2\n255\n\x01\x02\x03\x04");
    Outcome loaded = run({"load", cut, path("loaded")});
    EXPECT_EQ(loaded.status, 0);
    EXPECT_EQ(bytesOf(path("loaded")), ppm(2, 2, "\x01\x02\x03" + std::string(9, '\xFF')));
    Outcome parsed = run({"parse", cut, path("parsed")});
    EXPECT_EQ(parsed.status, 0);
    EXPECT_EQ(bytesOf(path("parsed")), ppm(2, 2, "\x01\x02\x03\x04" + std::string(8, '\0')));

    // A bitmap whose header ends at the end of the file.
    const std::string bare = write("bare.pbm", "P4 9 2");
    Outcome bits = run({"parse", bare, path("bits")});
    EXPECT_EQ(bits.status, 0);
    EXPECT_EQ(bytesOf(path("bits")), ppm(16, 2, std::string(16 * 2 * 3, '\0')));
}

TEST_F(MoireImg, FailuresExitOneNamingTheFile) {
    const std::string bad = write("bad.pnm", "P9 1 1 255\n");
    const std::string huge = write("huge.pnm", "P6 99999 99999 255\n");
    const std::string notText = write("not.txt", "hello");
    const std::string good = write("good.pgm", "P2 1 1 255 7\n");
    const std::string zero = write("zero.pgm", "P5 0 4 255\n");
    const std::string endless = write("endless.ppm", "P6 2 2 # never ends");
    const std::string missing = path("missing.pnm");
    const std::string noFolder = path("no/such/folder/out");
    const struct {
        const char* fault;
        std::vector<std::string> args;
        std::string named;
        int reports;
    } rows[] = {
        {"load of a missing file", {"load", missing, path("o")}, missing, 1},
        {"load of a bad magic", {"load", bad, path("o")}, bad, 1},
        {"parse of a missing file", {"parse", missing, path("o")}, missing, 0},
        {"parse of a size that cannot be made", {"parse", huge, path("o")}, huge, 1},
        {"load of a zero width", {"load", zero, path("o")}, zero, 1},
        {"parse of a zero width", {"parse", zero, path("o")}, zero, 1},
        {"load of a comment that never ends", {"load", endless, path("o")}, endless, 1},
        {"parse of a comment that never ends", {"parse", endless, path("o")}, endless, 1},
        {"to-text of a bad magic", {"to-text", bad, path("o")}, bad, 1},
        {"from-text of a missing file", {"from-text", missing, path("o")}, missing, 0},
        {"from-text of text without IMG", {"from-text", notText, path("o")}, notText, 1},
        {"load into a missing folder", {"load", good, noFolder}, noFolder, 1},
        {"to-text into a missing folder", {"to-text", good, noFolder}, noFolder, 0},
        {"writing to a full disk", {"load", good, "/dev/full"}, "/dev/full", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        Outcome r = run(row.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("moire-img: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("'" + row.named + "'"), std::string::npos) << r.err;
        std::string reports;
        for (int i = 0; i < row.reports; ++i) reports += "IMG error\n";
        EXPECT_EQ(r.out, reports);
    }
}

// P6 to IMG text and back gives the same file, for a picture with every byte value.
TEST_F(MoireImg, TextRoundTripsThroughTheTool) {
    std::string raster;
    for (int i = 0; i < 7 * 5 * 3; ++i) raster += static_cast<char>(i * 37 % 256);
    const std::string original = write("in.ppm", ppm(7, 5, raster));
    Outcome toText = run({"to-text", original, path("text")});
    EXPECT_EQ(toText.status, 0) << toText.err;
    Outcome fromText = run({"from-text", path("text"), path("back.ppm")});
    EXPECT_EQ(fromText.status, 0) << fromText.err;
    EXPECT_EQ(bytesOf(path("back.ppm")), bytesOf(original));
}

using Image = IMGOwner;

TEST_F(MoireImg, GeometryCommands) {
    const std::string pair = write("pair.ppm", ppm(2, 1, std::string("\xFF\0\0\0\0\xFF", 6)));
    const std::string row("\xFF\0\0\xFF\0\0\0\0\xFF\0\0\xFF", 12);

    Outcome scaled = run({"scale", "4", "2", pair, path("scaled")});
    EXPECT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_EQ(bytesOf(path("scaled")), ppm(4, 2, row + row));

    // The tool writes what the library makes of the turned image.
    Image source(IMGLoadPNM(pair.c_str()));
    Image turned(IMGRotate(source.get(), 128));
    ASSERT_NE(turned, nullptr);
    ASSERT_TRUE(IMGSavePPM(turned.get(), path("expected").c_str()));
    Outcome rotated = run({"rotate", "128", pair, path("rotated")});
    EXPECT_EQ(rotated.status, 0) << rotated.err;
    EXPECT_EQ(bytesOf(path("rotated")), bytesOf(path("expected")));

    Outcome flat = run({"line", "0", "0", "3", "0"});
    EXPECT_EQ(flat.status, 0);
    EXPECT_EQ(flat.out, "0 0\n1 0\n2 0\n3 0\n");
    Outcome back = run({"line", "2", "-1", "-3", "1"});
    EXPECT_EQ(back.status, 0);
    std::string want;
    std::int32_t* points = IMGLinePoints(2, -1, -3, 1);
    ASSERT_NE(points, nullptr);
    for (std::int32_t i = 1; i < points[0]; i += 2) {
        want += std::to_string(points[i]) + " " + std::to_string(points[i + 1]) + "\n";
    }
    std::free(points);
    EXPECT_EQ(back.out, want);

    Outcome negative = run({"scale", "-1", "2", pair, path("o")});
    EXPECT_EQ(negative.status, 1);
    EXPECT_EQ(negative.out, "IMG error\n");
    EXPECT_EQ(lines(negative.err), 1);
    EXPECT_NE(negative.err.find(pair), std::string::npos);
}

}  // namespace
