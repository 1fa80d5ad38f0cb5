#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/util/owners.h"
#include "tests/support/capture.h"
#include "tests/support/scratch.h"
#include "tests/support/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Pixels = std::vector<std::uint32_t>;

// Compared for equality with the whole captured output, so a failure that prints twice, or prints
// anything more, fails the test as well.
constexpr const char* kReport = "IMG error\n";
constexpr std::uint32_t W = 0x00FFFFFF;  // white
// Missing bytes read as -1, which has all bits set, and joining such a channel with the others
// leaves all 32 bits set. The top byte tells this value apart from a real white pixel, whose top
// byte is 0.
constexpr std::uint32_t kPastEnd = 0xFFFFFFFF;

using Image = moire::IMGOwner;

// An expected image, its pixels row by row from the top as 0x00RRGGBB. The list must hold width ×
// height entries, or expectImage fails before it compares a pixel.
struct Shape {
    std::int32_t width;
    std::int32_t height;
    Pixels pixels;
};

// The ASSERT macros return from this helper only, so the calling test carries on with its next
// row. The count is checked before the loop because the loop runs over the wanted pixels: with a
// smaller image it would index past the end of image->pixels. The cast makes the product a size_t
// multiplication, which cannot overflow 32 bits.
void expectImage(const IMG* image, const Shape& want) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, want.width);
    EXPECT_EQ(image->height, want.height);
    ASSERT_EQ(static_cast<std::size_t>(image->width) * image->height, want.pixels.size());
    for (std::size_t i = 0; i < want.pixels.size(); ++i) {
        EXPECT_EQ(image->pixels[i], want.pixels[i]) << "pixel " << i;
    }
}

class Pnm : public ScratchTest {
  protected:
    // IMGLoadPNM of the bytes written to a file; the printed output lands in *out.
    Image load(const std::string& bytes, std::string* out = nullptr) const {
        // The name is the same for each call, so the file holds the bytes of the latest load.
        // StreamReadsAsTheFileDoes relies on this when it opens in.pnm again right after calling
        // load.
        std::string file = write("in.pnm", bytes);
        IMG* image = nullptr;
        std::string printed = StdoutOf([&] { image = IMGLoadPNM(file.c_str()); });
        if (out) *out = printed;
        return Image(image);
    }

    // IMGParsePNM of an exactly sized heap copy: the bytes and a NUL, then `padding` zero
    // bytes for a raw raster. Any read past it is an AddressSanitizer error.
    static Image parse(const std::string& bytes, std::string* out = nullptr,
                       std::size_t padding = 0) {
        std::vector<unsigned char> data(bytes.begin(), bytes.end());
        data.resize(data.size() + 1 + padding, 0);
        IMG* image = nullptr;
        std::string printed = StdoutOf([&] { image = IMGParsePNM(data.data()); });
        if (out) *out = printed;
        // The sized parser over the same bytes, which hold the whole image, must agree, and so
        // must the memory grammar over a stream of them.
        IMG* sized = nullptr;
        EXPECT_EQ(StdoutOf([&] { sized = IMGParsePNMSized(data.data(), data.size()); }), printed);
        EXPECT_EQ(sized == nullptr, image == nullptr);
        if (sized != nullptr && image != nullptr) {
            EXPECT_TRUE(IMGEqual(sized, image));
        }
        const std::string reason = IMGLastError();
        Image streamed = parseStream(std::string(data.begin(), data.end()), printed);
        EXPECT_EQ(streamed == nullptr, sized == nullptr);
        if (streamed != nullptr && sized != nullptr) {
            EXPECT_TRUE(IMGEqual(streamed.get(), sized));
        }
        if (sized == nullptr) {
            EXPECT_EQ(IMGLastError(), reason) << "the stream and the memory give one reason";
        }
        if (sized != nullptr) IMGFree(&sized);
        return Image(image);
    }

    // The memory grammar over a stream of the bytes, which must print what `printed` holds.
    static Image parseStream(const std::string& bytes, const std::string& printed) {
        moire::FileOwner stream(std::fopen(WriteScratch("parsed.pnm", bytes).c_str(), "rb"));
        EXPECT_TRUE(stream);
        if (!stream) return nullptr;
        IMG* image = nullptr;
        EXPECT_EQ(StdoutOf([&] { image = IMGRowsImage(IMGPNMRowsParseStream(stream.get())); }),
                  printed);
        return Image(image);
    }

    // IMGParsePNMSized of an exactly sized heap copy of the bytes, nothing after them.
    static Image parseSized(const std::string& bytes, std::string* out = nullptr) {
        // No NUL is added, so the length is the only thing that ends the data. This is the helper
        // for rasters and headers that stop early.
        std::vector<unsigned char> data(bytes.begin(), bytes.end());
        IMG* image = nullptr;
        std::string printed = StdoutOf([&] { image = IMGParsePNMSized(data.data(), data.size()); });
        if (out) *out = printed;
        return Image(image);
    }

    // Both readers read data, silently, as want.
    void expectBothRead(const std::string& data, const Shape& want) const {
        std::string out;
        Image fromFile = load(data, &out);
        EXPECT_EQ(out, "");
        expectImage(fromFile.get(), want);
        Image fromMemory = parse(data, &out);
        EXPECT_EQ(out, "");
        expectImage(fromMemory.get(), want);
    }
};

// ---- the header grammar, common to both readers ----

TEST_F(Pnm, HeaderLayoutsGiveTheSameImage) {
    const std::string raster("\xFF\x00\x00\x00\x00\xFF", 6);
    const Shape want{2, 1, {0x00FF0000, 0x000000FF}};
    const struct {
        const char* name;
        std::string header;
    } cases[] = {
        {"line feeds", "P6\n2\n1\n255\n"},
        {"comment after magic", "P6\n# made by hand\n2\n1\n255\n"},
        {"spaces and tabs", "P6 \t2\t 1 255\n"},
        {"numbers before magic", "2\n1\nP6\n255\n"},
        {"high bytes are white space",
         "P6\x80\xFF"
         "2\x7F"
         "1 255\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBothRead(c.header + raster, want);
    }
}

// Rows where both readers agree on the whole image.
TEST_F(Pnm, SamplesPerMagic) {
    const struct {
        const char* name;
        std::string data;
        Shape want;
    } cases[] = {
        {"grey maximum value is not applied",
         std::string("P5\n1 1\n15\n\x0F", 11),
         {1, 1, {0x000F0F0F}}},
        {"grey byte times 0x010101",
         std::string("P5\n2 1\n255\n\x80\xFF", 13),
         {2, 1, {0x00808080, W}}},
        {"text grey above 255 runs into red",
         "P2\n2 1\n255\n256 1\n",
         {2, 1, {0x01010100, 0x00010101}}},
        {"text pixmap triple", "P3\n1 1\n255\n1 2 3\n", {1, 1, {0x00010203}}},
        {"text pixmap unmasked", "P3 1 1 255 1 300 0\n", {1, 1, {0x00012C00}}},
        {"raw bitmap 0x80 is one white pixel",
         std::string("P4\n8 1\n\x80", 8),
         {8, 1, {W, 0, 0, 0, 0, 0, 0, 0}}},
        {"raw bitmap rows start on a fresh byte",
         std::string("P4 8 2\n\x01\xFE", 9),
         {8, 2, {0, 0, 0, 0, 0, 0, 0, W, W, W, W, W, W, W, W, 0}}},
        {"text pixmap with fewer samples loses channels",
         "P3 2 1 255\n1 2",
         {2, 1, {0x00010200, 0}}},
        {"text grey with fewer samples is black", "P2 3 1 255\n9", {3, 1, {0x00090909, 0, 0}}},
        // Bitmaps are as wide as declared; the padding bits of a raw row are skipped.
        {"raw bitmap 10 wide: two bytes a row",
         std::string("P4\n10 2\n\xFF\xC0\x80\x3F", 12),
         {10, 2, {W, W, W, W, W, W, W, W, W, W, W, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"raw bitmap 3 wide: a byte a row",
         std::string("P4 3 2\n\xBF\x5F", 9),
         {3, 2, {W, 0, W, 0, W, 0}}},
        {"plain bitmap separated samples", "P1\n3 1\n1 0 1\n", {3, 1, {W, 0, W}}},
        {"plain bitmap digits without spaces are a pixel each",
         "P1\n4 1\n0110\n",
         {4, 1, {0, W, W, 0}}},
        {"plain bitmap rows of digits", "P1 3 2\n100\n011\n", {3, 2, {W, 0, 0, 0, W, W}}},
        {"plain bitmap digits mixed with spaces and line breaks",
         "P1 5 1\n1 0\n01\t1\n",
         {5, 1, {W, 0, 0, W, W}}},
        {"plain bitmap with fewer digits is black", "P1 3 1\n1", {3, 1, {W, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBothRead(c.data, c.want);
    }
}

// A maximum value above 255 makes raw samples two bytes, most significant first, and scales
// every sample, raw or text, to 0–255 rounded to nearest: (v × 255 + max / 2) / max.
TEST_F(Pnm, WideSamplesAreScaled) {
    const struct {
        const char* name;
        std::string data;
        Shape want;
    } cases[] = {
        {"raw grey 65535: ends and the middle",
         std::string("P5 3 1 65535\n\x00\x00\xFF\xFF\x80\x00", 19),
         {3, 1, {0, W, 0x00808080}}},
        // Read one byte a sample, 0x7F 0xFF would be two pixels of 127 and 255.
        {"raw grey 65535: the high byte comes first",
         std::string("P5 2 1 65535\n\x7F\xFF\x00\x81", 17),
         {2, 1, {0x007F7F7F, 0x00010101}}},
        {"raw grey 256: the smallest two-byte maximum",
         std::string("P5 3 1 256\n\x01\x00\x00\x80\x00\x01", 17),
         {3, 1, {W, 0x00808080, 0x00010101}}},
        {"raw pixmap 1023",
         std::string("P6 1 1 1023\n\x03\xFF\x00\x00\x02\x00", 18),
         {1, 1, {0x00FF0080}}},
        {"raw sample above the maximum value is 255",
         std::string("P5 1 1 1000\n\xFF\xFF", 14),
         {1, 1, {W}}},
        {"text grey 1000",
         "P2 4 1 1000\n500 1000 1200 2\n",
         {4, 1, {0x00808080, W, W, 0x00010101}}},
        {"text pixmap 65535", "P3 1 1 65535\n65535 0 257\n", {1, 1, {0x00FF0001}}},
        {"missing text samples of a wide pixmap are 0", "P3 2 1 300\n300", {2, 1, {0x00FF0000, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBothRead(c.data, c.want);
    }
}

// Rows where the two readers read the same data differently, as they are meant to.
TEST_F(Pnm, ReadersDifferWhereDocumented) {
    const struct {
        const char* name;
        std::string data;
        Shape file;
        Shape memory;
    } cases[] = {
        {"raster after a trailing magic",
         "2 1 255 P5\nAB",
         {2, 1, {0x000A0A0A, 0x00414141}},
         {2, 1, {0x00414141, 0x00424242}}},
        // A file's raster starts at the line feed after a late magic: samples 0x0A00, 0xFFFF.
        {"two-byte samples after a trailing magic",
         std::string("2 1 65535 P5\n\x00\xFF\xFF\xFF\xFF", 18),
         {2, 1, {0x000A0A0A, W}},
         {2, 1, {0x00010101, W}}},
        {"raw bitmap after a trailing magic",
         std::string("3 2 P4\n\xB4\x40", 9),
         {3, 2, {0, 0, 0, W, 0, W}},
         {3, 2, {W, 0, W, 0, W, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image fromFile = load(c.data);
        expectImage(fromFile.get(), c.file);
        Image fromMemory = parse(c.data, nullptr, 8);
        expectImage(fromMemory.get(), c.memory);
    }
}

// ---- read as netpbm reads ----

// A comment may follow any token directly and ends at a carriage return or a line feed; after
// the last header number a comment and its line end are the one byte that ends the header.
// Each row is the smallest file that one of the readers once read otherwise; netpbm reads each
// as given here.
TEST_F(Pnm, CommentsAreReadAsNetpbmReadsThem) {
    const std::uint32_t g1 = 0x00010101, g2 = 0x00020202;
    const struct {
        const char* name;
        std::string data;
        Shape want;
    } cases[] = {
        {"right after the maximum value", "P5 2 1 255#c\n\x01\x02", {2, 1, {g1, g2}}},
        {"right after a raw bitmap's height", "P4 8 1#c\nU", {8, 1, {0, W, 0, W, 0, W, 0, W}}},
        {"right after the width", "P6\n1#8\n1\n255\n\x01\x02\x03", {1, 1, {0x00010203}}},
        {"right after the width of a plain greymap", "P2 2#c\n 1 255\n1 2\n", {2, 1, {g1, g2}}},
        {"ended by a carriage return alone", "P5\n#c\r2 1\n255\n\x01\x02", {2, 1, {g1, g2}}},
        {"its line end is the byte that ends the header",
         "P5 2 1 255#c\n\n\x01",
         {2, 1, {0x000A0A0A, g1}}},
        {"a carriage return ends it and the line feed after it is raster",
         "P5 2 1 255#c\r\n\x01",
         {2, 1, {0x000A0A0A, g1}}},
        {"after the byte that ends the header it is raster",
         "P5 2 1 255 #c",
         {2, 1, {0x00232323, 0x00636363}}},
        {"between plain samples and right after one",
         "P2 3 1 255\n1#c\n2 #d\r3",
         {3, 1, {g1, g2, 0x00030303}}},
        {"right after a plain bitmap's height", "P1 3 1#c\n1 0 1", {3, 1, {W, 0, W}}},
        {"between plain bitmap digits", "P1 3 1\n1#c 1\n01", {3, 1, {W, 0, W}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBothRead(c.data, c.want);
    }
}

// What netpbm refuses, both readers refuse, once, with one line that names the fault: the
// token, the number as written, the byte and its place in a plain raster.
TEST_F(Pnm, RefusalsNameTheFault) {
    const struct {
        const char* name;
        std::string data;
        std::string reason;
    } rows[] = {
        {"a plain sample with a sign", "P3\n1 1\n255\n-1 0 0\n",
         "the plain raster has '-' at byte 11 (pixel 0, 0) where a number should be"},
        {"a letter where a plain sample should begin", "P3\n1 1\n255\n1 2 A\n",
         "'A' at byte 15 (pixel 0, 0)"},
        {"junk in a later row", "P2 2 2 255\n1 2\n3 ?", "'?' at byte 17 (pixel 1, 1)"},
        {"a plain bitmap digit other than 0 or 1", "P1 3 1\n102",
         "the plain bitmap has '2' at byte 9 (pixel 2, 0) where a 0 or 1 should be"},
        {"a letter among plain bitmap digits", "P1 2 1\n1x", "'x' at byte 8 (pixel 1, 0)"},
        {"maximum value 0", "P6\n3 1 0", "the PNM header gives a maximum value of 0"},
        {"a maximum value of 2^32", "P6\n2 1\n4294967296\n",
         "maximum value of 4294967296, beyond 65535"},
        {"a width of 2^32 + 1", "P5 4294967297 1 255\nA", "width of 4294967297, beyond 2147483647"},
        {"a height of 25 digits", "P5 1 " + std::string(25, '9') + " 255\n",
         "height of 99999999999999999999..., beyond 2147483647"},
        {"a header number with a sign", "P3 +1 1 1",
         "the PNM header has '+1' where a number should be"},
        {"a word for the width", "P6\nTEST", "'TEST' where a number should be"},
        {"a long word, quoted in part", "P6 " + std::string(30, 'W'),
         "'WWWWWWWWWWWWWWWWWWWW...' where"},
        {"no PNM data at all", "GIF89a", "not a PNM image: it begins with 'GIF89a'"},
        {"separators without end between plain samples",
         "P2 2 1 255\n1" + std::string(70000, ' ') + "2",
         "more than 65536 bytes of white space and comments before pixel (1, 0)"},
        {"a comment without end in a plain raster", "P2 2 1 255\n1 #" + std::string(70000, 'c'),
         "more than 65536 bytes of white space and comments before pixel (1, 0)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string out;
        Image fromFile = load(row.data, &out);
        EXPECT_EQ(fromFile, nullptr);
        EXPECT_EQ(out, kReport);
        EXPECT_NE(std::string(IMGLastError()).find(row.reason), std::string::npos)
            << IMGLastError();
        Image fromMemory = parse(row.data, &out);
        EXPECT_EQ(fromMemory, nullptr);
        EXPECT_EQ(out, kReport);
        EXPECT_NE(std::string(IMGLastError()).find(row.reason), std::string::npos)
            << IMGLastError();
        EXPECT_EQ(std::string(IMGLastError()).find('\n'), std::string::npos);
    }
}

// The byte that ends a number in a plain raster: the file reader consumes it whatever it is,
// as netpbm does; the memory reader leaves it, so that it must be white space or a comment.
TEST_F(Pnm, TheByteAfterAPlainSampleIsTheFileReadersToConsume) {
    expectImage(load("P2 2 1 255\n1A2").get(), {2, 1, {0x00010101, 0x00020202}});
    std::string out;
    EXPECT_EQ(parse("P2 2 1 255\n1A2", &out), nullptr);
    EXPECT_EQ(out, kReport);
    EXPECT_NE(std::string(IMGLastError()).find("'A' at byte 12 (pixel 1, 0)"), std::string::npos)
        << IMGLastError();
    // After the last sample nothing more is read, in either reader.
    expectBothRead("P2 1 1 255\n7A", {1, 1, {0x00070707}});
}

// A pixel that lacks even one of its bytes comes out as kPastEnd, whichever bytes were there, and
// a two-byte sample with one byte missing is not scaled. Bitmaps differ, because their bits only
// choose between black and white: missing bits are ones and give plain W. The 9 wide bitmap takes
// two bytes a row, so its two bytes fill the first row and the second turns white.
TEST_F(Pnm, RawRasterCutShortInAFileReadsMinusOne) {
    const struct {
        const char* name;
        std::string data;
        Shape want;
    } cases[] = {
        {"pixmap after its first byte",
         "P6\n2 2\n255\nA",
         {2, 2, {kPastEnd, kPastEnd, kPastEnd, kPastEnd}}},
        {"pixmap in the middle of a pixel",
         "P6 2 1 255\n\x01\x02\x03\x04\x05",
         {2, 1, {0x00010203, kPastEnd}}},
        {"greymap", "P5 3 1 255\n\x10", {3, 1, {0x00101010, kPastEnd, kPastEnd}}},
        {"bitmap turns white",
         std::string("P4 9 2\n\x00\x00", 9),
         {9, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, W, W, W, W, W, W, W, W, W}}},
        {"no raster at all", "P6 1 1 255", {1, 1, {kPastEnd}}},
        {"two-byte greymap inside its first sample",
         "P5 2 1 65535\n\x12",
         {2, 1, {kPastEnd, kPastEnd}}},
        {"two-byte pixmap inside its second pixel",
         std::string("P6 2 1 65535\n\xFF\xFF\x00\x00\x00\x00\x01\x02\x03", 22),
         {2, 1, {0x00FF0000, kPastEnd}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        Image image = load(c.data, &out);
        EXPECT_EQ(out, "");
        expectImage(image.get(), c.want);
    }
}

// The block reader must hand out every byte, across block boundaries, and -1 only after.
TEST_F(Pnm, LargeFileReadsEveryByte) {
    constexpr std::int32_t kW = 777, kH = 301;  // 3 × 777 × 301 bytes: many uneven blocks
    std::string data = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    Pixels want;
    for (std::int32_t i = 0; i < kW * kH; ++i) {
        // Unsigned multiplication wraps, and an odd factor maps different indexes below 2^24 to
        // different low 24 bits. All 233877 pixels therefore differ, and a block that is dropped,
        // repeated or shifted cannot go unnoticed.
        const std::uint32_t v = static_cast<std::uint32_t>(i) * 2654435761u & 0xFFFFFF;
        want.push_back(v);
        data += static_cast<char>(v >> 16);
        data += static_cast<char>(v >> 8);
        data += static_cast<char>(v);
    }
    Image whole = load(data);
    expectImage(whole.get(), {kW, kH, want});

    // A pixel that lacks its blue byte has every bit set, whatever else it holds.
    data.resize(data.size() - 4);
    // Four bytes fewer take away the last pixel's three bytes and the blue byte of the pixel
    // before it, so exactly two pixels change.
    want[want.size() - 1] = kPastEnd;
    want[want.size() - 2] = kPastEnd;
    Image cut = load(data);
    expectImage(cut.get(), {kW, kH, want});

    // The NUL and the four zeros make up for the four bytes cut off, so the parser without a
    // length stays inside the buffer. The last two pixels then hold zeros in place of the lost
    // bytes, which is why the check below stops at the third pixel from the end, the last one that
    // is still whole.
    Image parsed = parse(data, nullptr, 4);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->pixels[0], want[0]);
    EXPECT_EQ(parsed->pixels[kW * kH - 3], want[kW * kH - 3]);
}

// The length bounds the sized parser as the end of a file bounds the file reader: a raw
// raster cut short reads -1 bytes, and nothing past the length is read (the copy is exact, so
// a read past it is an AddressSanitizer error).
TEST_F(Pnm, SizedParserReadsACutRasterLikeAFile) {
    // In the first row four of twelve bytes are there: the first pixel is whole, and the fourth
    // byte is only the red of the second. The text row differs from the raw ones, since a text
    // sample that is missing reads 0 and not -1. In the last row 0x0100 is 256 of 256 and so
    // white, and the one byte left over does not make a second sample.
    const struct {
        const char* name;
        std::string data;
        Shape want;
    } cases[] = {
        {"pixmap in the middle of a pixel",
         "P6\n2 2\n255\n\x01\x02\x03\x04",
         {2, 2, {0x00010203, kPastEnd, kPastEnd, kPastEnd}}},
        {"greymap", "P5 3 1 255\n\x10", {3, 1, {0x00101010, kPastEnd, kPastEnd}}},
        {"bitmap bit stream turns white",
         std::string("P4 16 1\n\x00", 9),
         {16, 1, {0, 0, 0, 0, 0, 0, 0, 0, W, W, W, W, W, W, W, W}}},
        {"no raster at all", "P6 1 1 255", {1, 1, {kPastEnd}}},
        {"plain text ends at the length", "P2 2 1 255\n7", {2, 1, {0x00070707, 0}}},
        {"two-byte greymap after its first sample",
         std::string("P5 3 1 256\n\x01\x00\x00", 14),
         {3, 1, {W, kPastEnd, kPastEnd}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        Image image = parseSized(c.data, &out);
        EXPECT_EQ(out, "");
        expectImage(image.get(), c.want);
    }
    // A length that ends inside the header leaves it incomplete.
    const unsigned char header[] = "P6 2 1 255\n";
    // Five bytes are "P6 2 ", which ends before the height. The array does hold the rest of the
    // header, so an image returned here would mean that the parser had read past the length it was
    // given.
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(IMGParsePNMSized(header, 5), nullptr); }), kReport);
    EXPECT_EQ(StdoutOf([] { EXPECT_EQ(IMGParsePNMSized(nullptr, 5), nullptr); }), kReport);
}

// A raster the data holds less than half of, with more than 64 KiB of it missing, is refused
// before anything is allocated; data that is merely short still reads (missing bytes -1).
TEST_F(Pnm, RasterFarLargerThanTheDataIsRefused) {
    // Builds a greymap with a complete header and the given number of raster bytes. They are all
    // 7, so a pixel that was really read is 0x00070707 and cannot be mistaken for a missing one.
    const auto p5 = [](int w, int h, std::size_t held) {
        return "P5 " + std::to_string(w) + " " + std::to_string(h) + " 255\n" +
               std::string(held, '\x07');
    };
    // Both conditions must hold for a refusal. The empty 300 x 300 greymap lacks 90000 bytes, more
    // than 65536, and is refused; the empty 256 x 256 one lacks exactly 65536 and is read. Text
    // rasters are measured by the fewest characters they could take: a million grey samples need
    // at least 1999999, while the 10 x 10 pixmap needs 599, too few to reach the limit.
    const struct {
        const char* name;
        std::string data;
        bool read;
    } cases[] = {
        {"a 1000 x 1000 greymap holding 40 %", p5(1000, 1000, 400000), false},
        {"a 1000 x 1000 greymap holding 60 %", p5(1000, 1000, 600000), true},
        {"a 300 x 300 greymap holding nothing", p5(300, 300, 0), false},
        {"a 256 x 256 greymap holding nothing: 64 KiB missing", p5(256, 256, 0), true},
        // Two bytes a sample: 80000 of 180000 bytes is less than half.
        {"a 300 x 300 two-byte greymap holding 80000 bytes",
         "P5 300 300 65535\n" + std::string(80000, '\x07'), false},
        {"a 300 x 300 two-byte greymap holding 100000 bytes",
         "P5 300 300 65535\n" + std::string(100000, '\x07'), true},
        {"a 46340 x 5000 pixmap in 19 bytes", "P6\n46340 5000\n255\n", false},
        {"a plain 1000 x 1000 greymap of three samples", "P2 1000 1000 255\n1 2 3\n", false},
        {"a plain 10 x 10 pixmap of no samples", "P3 10 10 255\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        Image fromFile = load(c.data, &out);
        EXPECT_EQ(fromFile != nullptr, c.read);
        EXPECT_EQ(out, c.read ? "" : kReport);
        if (!c.read) {
            // Read before the sized parser runs, so the message checked is the one the file reader
            // left. It sets this refusal apart from others, since the printed line is the same for
            // all of them.
            EXPECT_NE(std::string(IMGLastError()).find("bytes of a"), std::string::npos)
                << IMGLastError();
        }
        Image fromMemory = parseSized(c.data, &out);
        EXPECT_EQ(fromMemory != nullptr, c.read);
        EXPECT_EQ(out, c.read ? "" : kReport);
    }
    // Pixel 599999 takes the last byte held and pixel 600000 is the first without one, so the two
    // checks pin down where the data ends.
    Image short60 = load(p5(1000, 1000, 600000));
    ASSERT_NE(short60, nullptr);
    EXPECT_EQ(short60->pixels[599999], 0x00070707u);
    EXPECT_EQ(short60->pixels[600000], kPastEnd);
}

// The header, comments and white space included, ends within 1 MiB: a real header with a long
// comment still reads; one that never ends is refused once the limit is passed.
TEST_F(Pnm, HeaderLengthIsLimited) {
    const std::string raster("\x05\x06", 2);
    const std::string longComment = "# " + std::string(200000, 'c') + "\n";
    const struct {
        const char* name;
        std::string data;
        bool read;
    } cases[] = {
        {"a 200 KB comment", "P5\n" + longComment + "2 1\n255\n" + raster, true},
        {"many comment lines",
         "P5\n" +
             [] {
                 std::string lines;
                 for (int i = 0; i < 5000; ++i) lines += "# line of a long history\n";
                 return lines;
             }() +
             "2 1 255\n" + raster,
         true},
        {"a comment that runs past 1 MiB", "P5\n# " + std::string(1 << 20, 'c'), false},
        {"white space past 1 MiB", "P5 " + std::string(1 << 20, '\x80') + "2 1 255\n" + raster,
         false},
        {"digits past 1 MiB", "P5 " + std::string((1 << 20) + 8, '1') + " 1 255\n" + raster, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        Image fromFile = load(c.data, &out);
        EXPECT_EQ(out, c.read ? "" : kReport);
        Image fromMemory = parseSized(c.data, &out);
        EXPECT_EQ(out, c.read ? "" : kReport);
        if (c.read) {
            expectImage(fromFile.get(), {2, 1, {0x00050505, 0x00060606}});
            expectImage(fromMemory.get(), {2, 1, {0x00050505, 0x00060606}});
        } else {
            EXPECT_EQ(fromFile, nullptr);
            EXPECT_EQ(fromMemory, nullptr);
            EXPECT_NE(std::string(IMGLastError()).find("1 MiB"), std::string::npos)
                << IMGLastError();
        }
    }
    // A device that never ends: NUL bytes are header white space to the file reader.
    std::string out = StdoutOf([] { EXPECT_EQ(IMGLoadPNM("/dev/zero"), nullptr); });
    EXPECT_EQ(out, kReport);
}

// ---- what each reader refuses ----

struct Malformed {
    const char* fault;
    std::string data;
};

const Malformed kMalformedForBoth[] = {
    {"empty data", ""},
    {"white space only", " \n\t "},
    {"magic P0", "P0 1 1 255\n\xFF\xFF\xFF"},
    {"magic P7", "P7 1 1 255\n\xFF\xFF\xFF"},
    {"P followed by a space", "P 6 1 1 255\n\xFF\xFF\xFF"},
    {"P at the very end", "P"},
    {"only the magic", "P6"},
    {"ends inside a comment", "P6 # a comment that never ends"},
    {"comment never ends after the numbers", "P6 1 1 #255\n"},
    {"ends before the maximum value", "P6 2 1 "},
    {"ends before the height of a bitmap", "P4 8"},
    {"zero width", "P6 0 1 255\nabc"},
    {"zero height", "P5 1 0 255\na"},
    {"non-digit width token", "P6 x 1 255\nabc"},
    {"second P as the height", "P2 1 P 255\n1"},
    {"junk once only the magic is missing", "2 1 255 x"},
    {"junk before a late magic", "2 1 255 x P6\nabcdef"},
    {"maximum value 0", "P6\n3 1 0\nabcdefghi"},
    {"maximum value 0 of a plain greymap", "P2 1 1 0\n0\n"},
    {"size not representable", "P6 99999 99999 255\n"},
    {"width wraps to 1 in 32 bits", "P5 4294967297 1 255\nA"},
    {"height wraps to 2 in 32 bits", "P5 1 4294967298 255\nAB"},
    {"width just beyond INT32_MAX", "P5 2147483648 1 255\nA"},
    {"bitmap as wide as INT32_MAX", "P4 2147483647 2\n"},
    {"numbers but no magic", "2 1 255 7 8\n"},
    {"maximum value beyond two bytes", std::string("P5 1 1 65536\n\x00\x00\x00", 16)},
    {"maximum value that saturates", "P6 2 1 99999999999999999999\nabcdef"},
};

// The helper parse also runs the sized parser and requires the same output and the same refusal,
// so each row is tried on three readers.
TEST_F(Pnm, MalformedDataFailsOnceInBothReaders) {
    for (const auto& row : kMalformedForBoth) {
        SCOPED_TRACE(row.fault);
        std::string out;
        Image fromFile = load(row.data, &out);
        EXPECT_EQ(fromFile, nullptr);
        EXPECT_EQ(out, kReport);
        Image fromMemory = parse(row.data, &out);
        EXPECT_EQ(fromMemory, nullptr);
        EXPECT_EQ(out, kReport);
    }
}

TEST_F(Pnm, MalformedDataInMemory) {
    const Malformed rows[] = {
        {"NUL inside the header ends it", std::string("P6 2\0 1 255\nabcdef", 18)},
        {"NUL right after the magic's P", std::string("P\0"
                                                      "6 1 1 255\nabc",
                                                      15)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        std::string out;
        EXPECT_EQ(parse(row.data, &out), nullptr);
        EXPECT_EQ(out, kReport);
    }
    // The file reader takes NUL for white space.
    expectImage(load(std::string("P5 2\0 1 255\nAB", 14)).get(), {2, 1, {0x00414141, 0x00424242}});
}

TEST_F(Pnm, NullAndMissingInputsFailOnce) {
    EXPECT_EQ(StdoutOf([] { EXPECT_EQ(IMGLoadPNM(nullptr), nullptr); }), kReport);
    EXPECT_EQ(StdoutOf([] { EXPECT_EQ(IMGParsePNM(nullptr), nullptr); }), kReport);
    const std::string missing = path("no-such-file.pnm");
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(IMGLoadPNM(missing.c_str()), nullptr); }), kReport);
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(IMGLoadPNM(ScratchFolder().string().c_str()), nullptr); }),
              kReport);
    // A folder is no empty file: the system's reason for the failed open or read (POSIX opens
    // a folder and fails its read with "Is a directory"; Windows refuses the open).
    EXPECT_EQ(std::string(IMGLastError()).rfind("cannot ", 0), 0u) << IMGLastError();
}

// ---- the memory reader never passes the text's NUL ----

TEST_F(Pnm, SeparatorAfterTheHeaderIsNeverTheNul) {
    // After the header one separating byte is normally skipped. Here that byte can be the closing
    // NUL, and skipping it would carry the parser beyond the text. It has to stop there instead
    // and leave the samples it did not find at 0.
    const struct {
        const char* name;
        std::string data;
        Shape want;
    } cases[] = {
        {"plain grey ends at the last header number", "P2 2 1 255", {2, 1, {0, 0}}},
        {"plain bitmap ends at the height", "P1 1 1", {1, 1, {0}}},
        {"plain pixmap ends at a late magic", "1 1 255 P3", {1, 1, {0}}},
        {"one digit straight after the separator", "P1 2 1\n1", {2, 1, {W, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        Image image = parse(c.data, &out);
        EXPECT_EQ(out, "");
        expectImage(image.get(), c.want);
    }
}

// ---- the header probe that sizes buffers for the memory reader ----

TEST_F(Pnm, HeaderProbeTellsWhereTheRawRasterEnds) {
    const struct {
        const char* name;
        std::string header;
        bool asFile;
        IMGPNMHeader want;
    } cases[] = {
        {"pixmap", "P6\n2 1\n255\n", false, {'6', 2, 1, 11, 6, 6}},
        {"greymap", "P5 3 2 255 ", false, {'5', 3, 2, 11, 6, 6}},
        {"bitmap: whole bytes a row", "P4 10 3\n", false, {'4', 10, 3, 8, 6, 6}},
        {"bitmap width before the magic: still a byte a row",
         "3 3 P4\n",
         false,
         {'4', 3, 3, 7, 3, 3}},
        {"bitmap in a file: whole bytes per row", "P4 10 3\n", true, {'4', 10, 3, 8, 6, 6}},
        {"plain pixmap: no raw bytes, at least 6 a pixel",
         "P3 4 4 255\n",
         false,
         {'3', 4, 4, 11, 0, 95}},
        {"plain bitmap in memory: a digit a pixel", "P1 3 2\n", false, {'1', 3, 2, 7, 0, 6}},
        {"plain bitmap in a file: a digit a pixel", "P1 3 2\n", true, {'1', 3, 2, 7, 0, 6}},
        {"a file's raster follows a trailing magic at once",
         "1 1 255 P6\n",
         true,
         {'6', 1, 1, 10, 3, 3}},
        {"two-byte pixmap", "P6 2 1 65535\n", false, {'6', 2, 1, 13, 12, 12}},
        {"two-byte greymap in a file", "P5 3 2 256\n", true, {'5', 3, 2, 11, 12, 12}},
        {"plain greymap: text samples whatever the maximum",
         "P2 3 2 65535\n",
         false,
         {'2', 3, 2, 13, 0, 11}},
        {"a bitmap's late magic makes a number before it no maximum value",
         "8 2 300 P4\n",
         false,
         {'4', 8, 2, 11, 2, 2}},
        {"a comment right after the last number ends with its line end",
         "P5 2 1 255#c\r",
         false,
         {'5', 2, 1, 13, 2, 2}},
        {"so it does in a file", "P5 2 1 255#c\n", true, {'5', 2, 1, 13, 2, 2}},
        {"memory skips one byte after a trailing magic",
         "1 1 255 P6\n",
         false,
         {'6', 1, 1, 11, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IMGPNMHeader got{};
        std::string out = StdoutOf([&] {
            ASSERT_TRUE(IMGParsePNMHeader(reinterpret_cast<const unsigned char*>(c.header.data()),
                                          c.header.size(), c.asFile, &got));
        });
        EXPECT_EQ(out, "");
        EXPECT_EQ(got.magic, c.want.magic);
        EXPECT_EQ(got.width, c.want.width);
        EXPECT_EQ(got.height, c.want.height);
        EXPECT_EQ(got.rasterStart, c.want.rasterStart);
        EXPECT_EQ(got.rasterBytes, c.want.rasterBytes);
        EXPECT_EQ(got.leastRasterBytes, c.want.leastRasterBytes);
        if (c.asFile || c.want.rasterBytes == 0) continue;
        // A buffer of exactly that extent is enough for the parser.
        std::vector<unsigned char> data(c.header.begin(), c.header.end());
        data.resize(static_cast<std::size_t>(got.rasterStart + got.rasterBytes), 0xFF);
        Image image(IMGParsePNM(data.data()));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.want.width);
    }
    for (const auto& row : kMalformedForBoth) {
        SCOPED_TRACE(row.fault);
        IMGPNMHeader got{};
        const auto* bytes = reinterpret_cast<const unsigned char*>(row.data.data());
        EXPECT_FALSE(IMGParsePNMHeader(bytes, row.data.size(), false, &got));
        EXPECT_FALSE(IMGParsePNMHeader(bytes, row.data.size(), true, &got));
    }
}

// ---- files made by other tools ----

bool haveTool(const char* name) {
    // The shell's own lookup returns status 0 when the name is found. Its output is thrown away so
    // that it does not mix with the test's.
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

class PnmFromTools : public Pnm {
  protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so no test of this fixture reaches
        // std::system without a POSIX shell.
        if (!HasPosixShell()) GTEST_SKIP() << "runs netpbm and ImageMagick through a POSIX shell";
        Pnm::SetUp();
    }
    // Runs a shell pipeline whose output goes to a file, and returns its path.
    std::string make(const std::string& pipeline, const std::string& name) {
        const std::string file = path(name);
        const std::string command = pipeline + " > '" + file + "' 2>/dev/null";
        // The status is that of the last command in the pipeline, so a tool that fails earlier
        // shows up only when the image is compared. EXPECT is used because ASSERT cannot return
        // from a function that has a result.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return file;
    }
    Image loadFile(const std::string& file) { return Image(IMGLoadPNM(file.c_str())); }
};

TEST_F(PnmFromTools, NetpbmFilesReadAsDescribed) {
    // Must name each tool the pipelines below call. One left out would make the test fail, and not
    // skip, on a machine without it.
    for (const char* tool : {"pbmmake", "pgmmake", "ppmmake", "pnmtoplainpnm", "pbmtext", "pnmpad",
                             "pamdepth", "pamtopam", "pamtopnm"}) {
        if (!haveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    // A grey level of 0.2 is 51 of 255, which is 0x33 in each channel.
    const Pixels grey51(6, 0x00333333);
    const Pixels rgb(6, 0x00102030);
    // Rows of 60 white pixels and one black: pnmtoplainpnm writes each as one run of 61
    // digits, a pixel a digit.
    Pixels longRuns(61 * 2, 0);
    // The last column of each row of 61: index 60 in the first row, 61 + 60 = 121 in the second.
    longRuns[60] = longRuns[121] = W;
    // Both readers give the same image for each file.
    const struct {
        const char* name;
        std::string pipeline;
        Shape want;
    } cases[] = {
        {"raw greymap", "pgmmake 0.2 3 2", {3, 2, grey51}},
        {"plain greymap", "pgmmake 0.2 3 2 | pnmtoplainpnm", {3, 2, grey51}},
        {"raw pixmap", "ppmmake '#102030' 3 2", {3, 2, rgb}},
        {"plain pixmap", "ppmmake '#102030' 3 2 | pnmtoplainpnm", {3, 2, rgb}},
        // Netpbm's black is a set bit, which reads as white here.
        {"raw bitmap", "pbmmake -black 3 2", {3, 2, {W, W, W, W, W, W}}},
        {"plain bitmap", "pbmmake -black 3 2 | pnmtoplainpnm", {3, 2, {W, W, W, W, W, W}}},
        {"plain bitmap rows longer than any 32-bit number",
         "pbmmake -white 60 2 | pnmpad -black -right=1 | pnmtoplainpnm",
         {61, 2, longRuns}},
        {"maximum value 15 is not applied",
         "ppmmake '#102030' 3 2 | pamdepth 15",
         {3, 2, Pixels(6, 0x00010203)}},
        // Samples 0x1010 0x2020 0x3030 scale back to 0x10 0x20 0x30.
        {"raw pixmap with maximum value 65535",
         "ppmmake '#102030' 2 1 | pamdepth 65535",
         {2, 1, Pixels(2, 0x00102030)}},
        {"plain greymap sample 500 of 1000 is 128",
         "pgmmake -maxval 1000 0.5 2 1 | pnmtoplainpnm",
         {2, 1, Pixels(2, 0x00808080)}},
        {"pixmap converted from a PAM file",
         "ppmmake '#102030' 3 2 | pamtopam | pamtopnm",
         {3, 2, rgb}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is written again for each case, so both readers must be done with the file
        // before the next pipeline runs.
        const std::string file = make(c.pipeline, "netpbm.pnm");
        expectImage(loadFile(file).get(), c.want);
        expectImage(parse(bytesOf(file)).get(), c.want);
    }

    // Text rendered by pbmtext, an odd width: both readers give the same image.
    const std::string text = make("pbmtext 'Moire'", "text.pbm");
    Image fromFile = loadFile(text);
    Image fromMemory = parse(bytesOf(text));
    ASSERT_NE(fromFile, nullptr);
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_TRUE(IMGEqual(fromFile.get(), fromMemory.get()));
    const std::uint32_t* pixels = fromFile->pixels;
    // Two images that are equal but entirely black would pass the comparison above. At least one
    // white pixel shows that the text was really read.
    EXPECT_GT(std::count(pixels, pixels + fromFile->width * fromFile->height, W), 0);
}

TEST_F(PnmFromTools, ImageMagickFilesReadAsDescribed) {
    const char* convert = "/usr/bin/convert";
    if (!fs::exists(convert)) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // ImageMagick applies settings in the order given, so the size has to come before the xc:
    // image it describes. A later -depth 16 in a row replaces the depth set here.
    const std::string base = std::string(convert) + " -size 3x2 -depth 8 ";
    const Pixels rgb(6, 0x00102030);
    const Pixels grey(6, 0x00404040);
    const Pixels white(6, W);
    // Both readers give the same image for each file.
    const struct {
        const char* name;
        std::string options;
        Shape want;
    } cases[] = {
        {"raw pixmap", "xc:'#102030' ppm:-", {3, 2, rgb}},
        {"plain pixmap", "xc:'#102030' -compress none ppm:-", {3, 2, rgb}},
        {"raw greymap", "xc:'#404040' pgm:-", {3, 2, grey}},
        {"plain greymap", "xc:'#404040' -compress none pgm:-", {3, 2, grey}},
        {"raw bitmap", "xc:black pbm:-", {3, 2, white}},
        {"plain bitmap with spaces", "xc:black -compress none pbm:-", {3, 2, white}},
        {"raw pixmap of 16-bit samples", "xc:'#102030' -depth 16 ppm:-", {3, 2, rgb}},
        // 32896 of 65535 rounds to 128.
        {"plain greymap of 16-bit samples",
         "xc:'#808080' -depth 16 -compress none pgm:-",
         {3, 2, Pixels(6, 0x00808080)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = make(base + c.options, "magick.pnm");
        expectImage(loadFile(file).get(), c.want);
        expectImage(parse(bytesOf(file)).get(), c.want);
    }
}

// ---- IMGReadPNM: the file reader over an open stream ----

// The stream reader is the file reader: the same bytes give the same image (the cases where
// the file and memory grammars differ included), also from a stream that starts elsewhere in
// the file, and a refused file is refused the same way.
TEST_F(Pnm, StreamReadsAsTheFileDoes) {
    using namespace std::string_literals;
    // The s suffix keeps zero bytes: without it the P5 case would lose its last sample, because
    // the string would end at the NUL. The last case has 46340 × 46340 = 2147395600 pixels, which
    // still fits in 32 signed bits, so it is the missing raster and not the pixel count that gets
    // it refused.
    const std::string cases[] = {
        "P1\n3 1\n1 0 1\n",
        "P1\n4 1\n0110",
        "P2 2 1 255 7 300",
        "P3\n1 1\n255\n1 2 3\n",
        "P4\n9 1\n\xFF\x80"s,
        "P5 2 1 255\n\x0A\x00"s,
        "P6 1 1 255 5#\n\x01\x02\x03"s,
        "P6 2 2 255\nab",        // cut short: missing bytes read as -1
        "P7 1 1 255\n",          // refused
        "P6 46340 46340 255\n",  // refused: far too short for its raster
    };
    const std::string prefix = "some other data first|";
    // Each case is read three times: by name, from a stream at the start of the same file, and
    // from a stream set just past the prefix in a second file. A reader that went back to the
    // start of the stream would run into the prefix on the third.
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        std::string fileOut, streamOut, offsetOut;
        Image fromFile = load(bytes, &fileOut);
        const std::string file = path("in.pnm");
        const std::string shifted = write("shifted.pnm", prefix + bytes);
        for (const auto& [name, skip, out] :
             {std::tuple{file, 0, &streamOut},
              std::tuple{shifted, int(prefix.size()), &offsetOut}}) {
            std::FILE* stream = std::fopen(name.c_str(), "rb");
            ASSERT_NE(stream, nullptr);
            ASSERT_EQ(std::fseek(stream, skip, SEEK_SET), 0);
            IMG* image = nullptr;
            *out = StdoutOf([&] { image = IMGReadPNM(stream); });
            Image fromStream(image);
            // The reader leaves the stream open, so closing it is up to the test. It is done
            // before the next ASSERT, which could otherwise return with the stream still open.
            std::fclose(stream);
            EXPECT_EQ(*out, fileOut);
            // Both must be refused or both read. This has to be an ASSERT, since the comparison
            // below uses the stream's image after testing only the file's.
            ASSERT_EQ(fromStream == nullptr, fromFile == nullptr);
            if (fromFile) {
                EXPECT_TRUE(IMGEqual(fromStream.get(), fromFile.get()));
            }
        }
    }
    IMG* none = nullptr;
    EXPECT_EQ(StdoutOf([&] { none = IMGReadPNM(nullptr); }), kReport);
    EXPECT_EQ(none, nullptr);
    EXPECT_STREQ(IMGLastError(), "no stream");
}

}  // namespace
