// The pieces of the readers and writers for programs that read from an open stream or hand out
// their output in pieces: the file reader over a stream, the IMG text header on its own, and
// the P6 header and raster bytes of the writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "moire/img/geometry.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/img/writers_internal.h"
#include "moire/util/owners.h"
#include "tests/support/capture.h"
#include "tests/support/scratch.h"

namespace {

using Image = moire::IMGOwner;

class Pieces : public ScratchTest {};

// The stream reader starts where the stream stands, and counts the bytes left from there when
// it asks whether the raster can be there at all.
TEST_F(Pieces, ReadPnmStartsAtTheStreamsPosition) {
    const std::string prefix = "ignored bytes before the image\n";
    const std::string file = write("in.bin", prefix + "P5 3 1 255\n\x01\x02\x03");
    moire::FileOwner stream(std::fopen(file.c_str(), "rb"));
    ASSERT_TRUE(stream);
    ASSERT_EQ(std::fseek(stream.get(), long(prefix.size()), SEEK_SET), 0);
    Image image(IMGReadPNM(stream.get()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->pixels[2], 0x00030303u);
    EXPECT_NE(std::fgetc(stream.get()), 0) << "the stream stays open for its owner";

    // 200000 bytes of raster are missing at the end: far too short only when the prefix is
    // not counted as raster.
    std::string big = "P5 1000 300 255\n";
    const std::string file2 = write("short.bin", prefix + big + std::string(100000, '\x05'));
    moire::FileOwner second(std::fopen(file2.c_str(), "rb"));
    ASSERT_EQ(std::fseek(second.get(), long(prefix.size()), SEEK_SET), 0);
    IMG* refused = nullptr;
    EXPECT_EQ(StdoutOf([&] { refused = IMGReadPNM(second.get()); }), "IMG error\n");
    EXPECT_EQ(refused, nullptr);

    EXPECT_EQ(StdoutOf([&] { refused = IMGReadPNM(nullptr); }), "IMG error\n");
    EXPECT_EQ(refused, nullptr);
}

// The header alone answers only once all of it is there, and places the pixels where
// IMGFromASCII starts reading them.
TEST_F(Pieces, TextHeaderIsKnownOnlyWhenWhole) {
    const struct {
        const char* name;
        std::string text;
        bool known;
        std::int32_t width, height;
        std::int64_t start;
    } rows[] = {
        {"as written", "IMG{\nP3\n7 5\n255\n  1", true, 7, 5, 16},
        {"text before the marks", "xx IMG {\nP3\n2 1\n255\n", true, 2, 1, 20},
        {"ends after the maximum value", "IMG{\nP3\n7 5\n255", false, 0, 0, 0},
        {"ends inside the width", "IMG{\nP3\n7", false, 0, 0, 0},
        {"no P3 line", "IMG{ 7 5 255\n", false, 0, 0, 0},
        {"no IMG", "y\ny\ny\n", false, 0, 0, 0},
        {"width beyond 32 bits", "IMG{\nP3\n99999999999 1\n255\n", false, 0, 0, 0},
        {"space before the width reads width 0", "IMG{\nP3\n 7 5\n", true, 0, 7, 13},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IMGTEXTHEADER header{};
        EXPECT_EQ(IMGParseTextHeader(row.text.c_str(), &header), row.known);
        if (!row.known) continue;
        EXPECT_EQ(header.width, row.width);
        EXPECT_EQ(header.height, row.height);
        EXPECT_EQ(header.pixelStart, row.start);
    }
    EXPECT_FALSE(IMGParseTextHeader(nullptr, nullptr));
}

// Header and packed raster give the bytes IMGSavePPM writes.
TEST_F(Pieces, PpmPiecesMakeTheSavedFile) {
    Image image(IMGNew());
    IMGSetSize(image.get(), 3, 2);
    for (std::uint32_t i = 0; i < 6; ++i) image->pixels[i] = 0xAB000000u | (i * 0x102030u);
    ASSERT_TRUE(IMGSavePPM(image.get(), path("saved.ppm").c_str()));

    char header[IMGPPMHeaderRoom];
    const std::size_t size = IMGPPMHeader(3, 2, header, sizeof header);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> raster(18);
    IMGPackRGB(image->pixels, 6, raster.data());
    EXPECT_EQ(std::string(header, size) + std::string(raster.begin(), raster.end()),
              bytesOf(path("saved.ppm")));
    EXPECT_EQ(IMGPPMHeader(3, 2, header, 8), 0u) << "a header that does not fit is not cut";
}

// The packing four pixels at a time against the plain one, for every count that leaves a
// different remainder and for pixels with their top byte set.
TEST_F(Pieces, PackRgbMatchesThePlainPacking) {
    std::vector<std::uint32_t> pixels(41);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint32_t>(i + 1) * 2654435761u;
    }
    for (std::size_t start = 0; start < 4; ++start) {
        for (std::size_t count = 0; start + count <= pixels.size(); ++count) {
            SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(count));
            std::vector<unsigned char> fast(3 * count + 1, 0xAA), plain(3 * count + 1, 0xAA);
            IMGPackRGB(pixels.data() + start, count, fast.data());
            IMGPackRGBPlain(pixels.data() + start, count, plain.data());
            EXPECT_EQ(fast, plain) << "the byte past the end must stay as it was, too";
        }
    }
    const std::uint32_t one = 0xFF102030;
    unsigned char bytes[3];
    IMGPackRGB(&one, 1, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "\x10\x20\x30");
}

// A scale plan from the sizes alone, fed one source row a result row, gives IMGScale's image;
// its rows never go back, which lets a caller read the source once, in order.
TEST_F(Pieces, ScalePlanFromSizesGivesIMGScalesRows) {
    const struct {
        std::int32_t w, h, newW, newH;
    } rows[] = {{1, 1, 1, 1},  {1, 1, 9, 4}, {9, 4, 1, 1},  {7, 5, 13, 9}, {7, 5, 3, 2},
                {7, 5, 13, 2}, {7, 5, 3, 9}, {2, 50, 3, 7}, {50, 2, 7, 3}, {5, 5, 0, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h) + " to " +
                     std::to_string(row.newW) + "x" + std::to_string(row.newH));
        Image source(IMGNew());
        IMGSetSize(source.get(), row.w, row.h);
        for (std::int32_t i = 0; i < row.w * row.h; ++i) source->pixels[i] = 0x10000u + i;
        Image want(IMGScale(source.get(), row.newW, row.newH));
        IMGSCALEPLAN* plan = IMGScalePlanNewSized(row.w, row.h, row.newW, row.newH);
        ASSERT_NE(plan, nullptr);
        ASSERT_NE(want, nullptr);
        std::vector<std::uint32_t> out(std::size_t(row.newW) + 1);
        for (std::int32_t y = 0; y < row.newH; ++y) {
            if (y > 0 && plan->rows != nullptr) {
                EXPECT_GE(plan->rows[y], plan->rows[y - 1]);
            }
            const std::int32_t from = plan->rows != nullptr ? plan->rows[y] : 0;
            IMGScalePlanRowFrom(plan, source->pixels + std::size_t(from) * row.w, out.data());
            EXPECT_TRUE(
                std::equal(out.begin(), out.end() - 1, want->pixels + std::size_t(y) * row.newW))
                << "row " << y;
        }
        IMGScalePlanFree(&plan);
        EXPECT_EQ(plan, nullptr);
    }
    IMGSCALEPLAN* refused = nullptr;
    EXPECT_EQ(StdoutOf([&] { refused = IMGScalePlanNewSized(-1, 2, 3, 3); }), "IMG error\n");
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(StdoutOf([&] { refused = IMGScalePlanNewSized(2, 2, 3, -3); }), "IMG error\n");
    EXPECT_EQ(refused, nullptr);
}

}  // namespace
