// moire-img writes load, parse, from-text, scale and rotate a row at a time, never holding the
// result whole; the file it writes must still be, byte for byte, what the library's functions make
// of the same input, saved with IMGSavePPM. Over a table of shapes where row-wise walks go wrong: a
// single pixel, odd sizes, tall and wide images, large factors up and down, and every octant of a
// turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "moire/img/geometry.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/util/owners.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using Image = moire::IMGOwner;

const std::string kProgram = BuiltProgram("moire-img");

class Streamed : public ScratchTest {
  protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built"; }

    // moire-img with args; its exit status.
    static int run(const std::vector<std::string>& args) {
        return RunProgram(kProgram, args, "", "", "").status;
    }

    // The P6 file IMGSavePPM makes of image.
    std::string saved(const IMG* image) const {
        EXPECT_TRUE(IMGSavePPM(image, path("want.ppm").c_str()));
        return bytesOf(path("want.ppm"));
    }

    // A w × h P6 file of distinct pixels, and the image the library reads from it.
    Image source(std::int32_t w, std::int32_t h) const {
        Image image(IMGNew());
        IMGSetSize(image.get(), w, h);
        for (std::int64_t i = 0; i < std::int64_t{w} * h; ++i) {
            image->pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0x00FFFFFF;
        }
        EXPECT_TRUE(IMGSavePPM(image.get(), path("in.ppm").c_str()));
        return Image(IMGLoadPNM(path("in.ppm").c_str()));
    }
};

TEST_F(Streamed, ScaleWritesWhatIMGScaleMakes) {
    const struct {
        std::int32_t w, h, newW, newH;
    } rows[] = {
        {1, 1, 1, 1},   {1, 1, 37, 23}, {37, 23, 1, 1},   {7, 5, 7, 5},      {7, 5, 13, 9},
        {7, 5, 3, 2},   {7, 5, 13, 2},  {7, 5, 3, 9},     {1, 300, 5, 1000}, {300, 1, 1000, 5},
        {1, 300, 1, 7}, {300, 1, 7, 1}, {3, 2, 999, 601}, {640, 400, 9, 7},  {640, 400, 641, 401},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h) + " to " +
                     std::to_string(row.newW) + "x" + std::to_string(row.newH));
        Image in = source(row.w, row.h);
        ASSERT_NE(in, nullptr);
        Image want(IMGScale(in.get(), row.newW, row.newH));
        ASSERT_NE(want, nullptr);
        ASSERT_EQ(run({"scale", std::to_string(row.newW), std::to_string(row.newH), path("in.ppm"),
                       path("got.ppm")}),
                  0);
        EXPECT_EQ(bytesOf(path("got.ppm")), saved(want.get()));
    }
}

TEST_F(Streamed, RotateWritesWhatIMGRotateMakes) {
    const struct { std::int32_t w, h; } shapes[] = {{1, 1}, {2, 2}, {7, 5}, {5, 31}, {64, 3}};
    for (const auto& shape : shapes) {
        Image in = source(shape.w, shape.h);
        ASSERT_NE(in, nullptr);
        // Each octant, its edges, and angles beyond a turn either way.
        for (std::int32_t angle :
             {0,   64,  128, 200, 256, 320, 384,  448,       512, 600,
              640, 700, 768, 832, 896, 960, 1023, 1024 + 77, -77, -1024 * 3 - 5}) {
            SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h) + " by " +
                         std::to_string(angle));
            Image want(IMGRotate(in.get(), angle));
            ASSERT_NE(want, nullptr);
            if (want->width == 0 || want->height == 0) {
                EXPECT_EQ(run({"rotate", std::to_string(angle), path("in.ppm"), path("got.ppm")}),
                          1);
                continue;
            }
            ASSERT_EQ(run({"rotate", std::to_string(angle), path("in.ppm"), path("got.ppm")}), 0);
            EXPECT_EQ(bytesOf(path("got.ppm")), saved(want.get()));
        }
    }
}

// count bytes of noise, the same in every run.
std::string noise(std::size_t count) {
    std::string bytes(count, '\0');
    std::uint32_t state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// count plain samples from 0 to 255, separated by spaces and now and then a line feed.
std::string plainSamples(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += std::to_string(i * 7 % 256) + (i % 17 == 16 ? "\n" : " ");
    }
    return text;
}

// Every format and a cut raster, small and large, 1 x 1, wide and tall: the rows written are
// the rows IMGLoadPNM and IMGParsePNMSized read.
TEST_F(Streamed, LoadAndParseWriteWhatTheReadersRead) {
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"plain bitmap", "P1 3 2 1 0 1 0 1 1"},
        {"plain greymap", "P2 2 3 255 1 2 3 4 5 6"},
        {"plain pixmap cut short", "P3 2 2 255 1 2 3 4 5"},
        {"raw bitmap 10 wide", std::string("P4 10 3\n\xC0\x40\x80\x00\xFF\xFF", 14)},
        {"raw greymap", "P5 3 2 255\nabcdef"},
        {"raw pixmap cut inside a pixel", "P6 3 2 255\nabcdefgh"},
        {"two-byte greymap", std::string("P5 2 1 65535\n\xFF\xFF\x80\x00", 17)},
        {"1 x 1", "P6 1 1 255\nxyz"},
        {"tall", "P5 1 9 255\n123456789"},
        // Larger than the file reader's block, so rows and pixels straddle its refills.
        {"odd raw pixmap over several blocks", "P6 257 131 255\n" + noise(3 * 257 * 131)},
        {"wide raw pixmap", "P6 30001 2 255\n" + noise(3 * 30001 * 2)},
        {"tall raw bitmap, odd width", "P4 13 3001\n" + noise(2 * 3001)},
        {"wide two-byte pixmap", "P6 9001 1 65535\n" + noise(6 * 9001)},
        {"wide plain pixmap", "P3 5001 2 255\n" + plainSamples(3 * 5001 * 2)},
        {"tall plain bitmap", "P1 3 7001\n" + std::string(3 * 7001, '1')},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string in = write("in.pnm", file.bytes);
        Image want(IMGLoadPNM(in.c_str()));
        ASSERT_NE(want, nullptr);
        ASSERT_EQ(run({"load", in, path("got.ppm")}), 0);
        EXPECT_EQ(bytesOf(path("got.ppm")), saved(want.get()));
        // parse reads the file by the memory reader's grammar: what IMGParsePNMSized makes of
        // its bytes.
        Image parsed(IMGParsePNMSized(reinterpret_cast<const unsigned char*>(file.bytes.data()),
                                      file.bytes.size()));
        ASSERT_NE(parsed, nullptr);
        ASSERT_EQ(run({"parse", in, path("got.ppm")}), 0);
        EXPECT_EQ(bytesOf(path("got.ppm")), saved(parsed.get()));
    }
}

// IMG text, whole, cut short, with samples above 255 and lines that do not follow the rows.
TEST_F(Streamed, FromTextWritesWhatIMGFromASCIIReads) {
    const char* texts[] = {
        "IMG{\nP3\n1 1\n255\n255   0   0\n}\n",
        "IMG{\nP3\n3 2\n255\n1 2 3 4 5 6 7 8 9\n10 11 12 13 14 15 16 17 18\n}\n",
        "IMG{\nP3\n3 3\n255\n1 2 3 4 5 6 7\n",
        "IMG{\nP3\n2 2\n255\n300 0 0 0 256 0\n0 0 0 1 1 1\n}",
        "IMG{\nP3\n1 4\n255\n9 9 9 8 8 8 7 7 7 6 6 6",
    };
    std::vector<std::string> all(std::begin(texts), std::end(texts));
    // Odd, wide and tall, beyond the tool's 1 MiB read blocks: as IMGToASCII writes them.
    for (const auto& [w, h] : {std::pair{311, 307}, {40001, 3}, {2, 50001}}) {
        Image image = source(w, h);
        ASSERT_NE(image, nullptr);
        moire::Malloced<char[]> text(IMGToASCII(image.get()));
        ASSERT_NE(text, nullptr);
        all.emplace_back(text.get());
    }
    for (const std::string& text : all) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::string in = write("in.txt", text);
        Image want(IMGFromASCII(text.c_str()));
        ASSERT_NE(want, nullptr);
        ASSERT_EQ(run({"from-text", in, path("got.ppm")}), 0);
        EXPECT_EQ(bytesOf(path("got.ppm")), saved(want.get()));
    }
}

}  // namespace
