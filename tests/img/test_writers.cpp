/*
 * Puts images through the PPM writers, the IMG text writer and the IMG text reader, and compares
 * the results byte for byte, pixel for pixel or by the reason for a refusal. Images come from two
 * small builders, and a call whose printing matters runs inside StdoutOf, so that a quiet success
 * and a single report can be told apart. IMGLastError then gives the reason, which the next
 * failing call replaces, so it is read or copied straight after the call it belongs to. Text to be
 * read goes through fromText, which holds the reader over memory and the reader over a stream to
 * one answer.
 */
#include "moire/img/img_owner.h"
#include "moire/img/writers.h"

#include <gtest/gtest.h>

#include "moire/util/owners.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "moire/img/pnm.h"
#include "tests/support/capture.h"
#include "tests/support/owners.h"
#include "tests/support/picture.h"
#include "tests/support/scratch.h"
#include "tests/support/system.h"

namespace {

namespace fs = std::filesystem;

// Compared with the whole captured output, so a fault that is reported twice fails as surely as
// one that is not reported.
constexpr const char* kReport = "IMG error\n";
// Follows the size line in an expected file. The raster starts right after the line feed behind
// 255, so the tests can append raw sample bytes to it.
constexpr const char* kPpmHeaderTail =
    "# Velmarin,\n"
    "# 20081111,\n"
    "# Free to copy, use and share.\n"
    "255\n";

using Image = moire::IMGOwner;

using Text = moire::Malloced<char[]>;

// The pixel list may be shorter than the image but must not be longer, since the loop follows the
// list and not w * h. Pixels that are not listed keep what IMGSetSize left there, which the text
// cases below expect to be black.
Image makeImage(std::int32_t w, std::int32_t h, const std::vector<std::uint32_t>& pixels = {}) {
    Image image(IMGNew());
    IMGSetSize(image.get(), w, h);
    for (std::size_t i = 0; i < pixels.size(); ++i) image->pixels[i] = pixels[i];
    return image;
}

// Pixels with every channel value somewhere, top bytes 0.
Image patterned(std::int32_t w, std::int32_t h) {
    Image image = makeImage(w, h);
    for (std::int32_t i = 0; i < w * h; ++i) {
        // The product is unsigned and wraps at 32 bits, and it is taken before the mask. Pixel 1
        // is 0x9E3779B1 & 0x00FFFFFF = 0x003779B1. The top byte has to be 0 because the writers
        // drop it, and an image read back could not equal this one otherwise.
        image->pixels[i] = static_cast<std::uint32_t>(i) * 2654435761u & 0x00FFFFFF;
    }
    return image;
}

// Takes over the malloced text and copies it. A null result becomes a visible word, because a
// std::string must not be built from a null pointer.
std::string toText(const IMG* image) {
    Text text(IMGToASCII(image));
    return text ? std::string(text.get()) : std::string("<null>");
}

class Writers : public ScratchTest {};

// ---- IMGSavePPM ----

TEST_F(Writers, SavePpmWritesHeaderAndRasterByteForByte) {
    // The rasters give their length of 6 because they contain zero bytes, at which a plain C
    // string would end. Pixels 0x00FF0000 and 0x0000000A become FF 00 00 00 00 0A; a stream in
    // text mode on Windows would put 0D before that last 0A.
    const struct {
        const char* name;
        std::int32_t w, h;
        std::vector<std::uint32_t> pixels;
        std::string raster;
        // clang-format off
    } cases[] = {
        {"line feed sample stays one byte", 2, 1, {0x00FF0000, 0x0000000A}, std::string("\xFF\x00\x00\x00\x00\x0A", 6)},
        {"top byte is not written", 1, 2, {0xAB123456, 0xFF000000}, std::string("\x12\x34\x56\x00\x00\x00", 6)},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = makeImage(c.w, c.h, c.pixels);
        const std::string file = path("out.ppm");
        bool saved = false;
        EXPECT_EQ(StdoutOf([&] { saved = IMGSavePPM(image.get(), file.c_str()); }), "");
        EXPECT_TRUE(saved);
        EXPECT_EQ(bytesOf(file), "P6\n" + std::to_string(c.w) + " " + std::to_string(c.h) + "\n" +
                                     kPpmHeaderTail + c.raster);
    }
}

TEST_F(Writers, SavePpmThenLoadGivesAnEqualImage) {
    // The first pair fixes the element type, and the bare braces after it convert to that type.
    // The sizes run from a single pixel, through one row and one column, to 900000 raster bytes.
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 7}, {33, 17}, {1000, 300}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Image image = patterned(w, h);
        const std::string file = path("round.ppm");
        ASSERT_TRUE(IMGSavePPM(image.get(), file.c_str()));
        Image back(IMGLoadPNM(file.c_str()));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(SameImage(image.get(), back.get()));
    }
}

TEST_F(Writers, SavePpmRefusesOnceAndTouchesNoFile) {
    Image image = makeImage(2, 2);
    // A plain struct on the stack: it claims a size of 2 x 2 without pixels, and no owner tries to
    // free it.
    IMG noArray{2, 2, nullptr};
    // Images without area can be made, and IMGToASCII has a text for them, but the PPM writer must
    // refuse them.
    Image zeroWidth = makeImage(0, 3);
    Image zeroHeight = makeImage(3, 0);
    const std::string file = path("refused.ppm");
    const struct {
        const char* fault;
        const IMG* image;
        const char* name;
    } rows[] = {
        {"null image", nullptr, file.c_str()},
        {"no pixel array", &noArray, file.c_str()},
        {"null file name", image.get(), nullptr},
        {"zero width", zeroWidth.get(), file.c_str()},
        {"zero height", zeroHeight.get(), file.c_str()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        // Starts as the opposite of the expected result, so the check below fails unless the call
        // really returned false.
        bool saved = true;
        EXPECT_EQ(StdoutOf([&] { saved = IMGSavePPM(row.image, row.name); }), kReport);
        EXPECT_FALSE(saved);
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(Writers, SavePpmReportsFilesItCannotWrite) {
    // The raster takes 64 * 64 * 3 = 12288 bytes. On a full disk a buffered stream may accept data
    // and fail later, when it is flushed or closed, so the writer's result has to cover those
    // steps too.
    Image image = patterned(64, 64);
    const struct {
        const char* fault;
        std::string name;
    } rows[] = {
        {"folder does not exist", path("missing/out.ppm")},
        {"a folder, not a file", ScratchFolder().string()},
        // The device opens but every write fails with "no space left": not a success.
        {"disk full", "/dev/full"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        // Systems without this device skip the row, because there the path would be an ordinary
        // missing file or folder.
        if (!fs::exists("/dev/full") && row.name == "/dev/full") continue;
        bool saved = true;
        EXPECT_EQ(StdoutOf([&] { saved = IMGSavePPM(image.get(), row.name.c_str()); }), kReport);
        EXPECT_FALSE(saved);
    }
}

TEST_F(Writers, SavedFileIsAcceptedByNetpbm) {
    if (!HasPosixShell()) GTEST_SKIP() << "runs netpbm through a POSIX shell";
    // The loop stops with status 1 at the first tool that is not found, so the test runs only
    // where the four of them are installed.
    if (std::system("for t in pamfile pnmtopng pngtopam pnmtoplainpnm; do command -v $t "
                    ">/dev/null 2>&1 || exit 1; done") != 0) {
        GTEST_SKIP() << "netpbm is not installed";
    }
    // Every sample value, a line feed byte among them, and a top byte that is not written.
    Image image = patterned(37, 11);
    image->pixels[0] = 0x000A0A0A;
    // The top byte is set here so that netpbm would see a shifted raster if the writer put it in
    // the file.
    image->pixels[1] = 0xFF0A0B0C;
    const std::string file = path("netpbm.ppm");
    ASSERT_TRUE(IMGSavePPM(image.get(), file.c_str()));
    // Done after saving: the file holds 0A 0B 0C for this pixel, so the image to compare with must
    // become 0x000A0B0C.
    image->pixels[1] &= 0x00FFFFFF;

    const std::string info = path("info.txt");
    ASSERT_EQ(std::system(("pamfile '" + file + "' > '" + info + "'").c_str()), 0);
    EXPECT_NE(bytesOf(info).find("PPM raw, 37 by 11  maxval 255"), std::string::npos)
        << bytesOf(info);
    // Through PNG and back: netpbm has read every raster byte where it belongs.
    const std::string plain = path("plain.ppm");
    // The shell returns the status of the last command of a pipeline. A failure of pnmtopng or
    // pngtopam may therefore pass the status check and show up only when the result is loaded and
    // compared.
    const std::string pipeline =
        "pnmtopng '" + file + "' | pngtopam | pnmtoplainpnm > '" + plain + "' 2>/dev/null";
    ASSERT_EQ(std::system(pipeline.c_str()), 0);
    Image back(IMGLoadPNM(plain.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(SameImage(image.get(), back.get()));
}

// ---- IMGToASCII ----

TEST_F(Writers, ToAsciiLayout) {
    // A full line holds 18 samples, right-aligned in three columns with one space between them: 18
    // * 3 + 17 = 71 characters, then the line feed.
    const std::string line6 =
        "  0   0   0   0   0   0   0   0   0   0   0   0"
        "   0   0   0   0   0   0\n";
    // Lines break after six pixels whatever the image's width: the 3 x 4 image gives two lines,
    // not four. A full last line is followed directly by the brace, without an empty line. An
    // image without area gives the short form, which has no line feed at its end.
    const struct {
        const char* name;
        Image image;
        std::string want;
        // clang-format off
    } cases[] = {
        {"one red pixel", makeImage(1, 1, {0x00FF0000}), "IMG{\nP3\n1 1\n255\n255   0   0\n}\n"},
        {"one black pixel", makeImage(1, 1), "IMG{\nP3\n1 1\n255\n  0   0   0\n}\n"},
        {"samples are masked", makeImage(1, 1, {0xFF0A0B0C}), "IMG{\nP3\n1 1\n255\n 10  11  12\n}\n"},
        {"six pixels fill one line", makeImage(6, 1), "IMG{\nP3\n6 1\n255\n" + line6 + "}\n"},
        {"seventh pixel opens a second line", makeImage(7, 1), "IMG{\nP3\n7 1\n255\n" + line6 + "  0   0   0\n}\n"},
        {"twelve pixels are two full lines", makeImage(3, 4), "IMG{\nP3\n3 4\n255\n" + line6 + line6 + "}\n"},
        {"no pixels", makeImage(0, 5), "IMG{}"},
        {"no rows", makeImage(5, 0), "IMG{}"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        EXPECT_EQ(StdoutOf([&] { got = toText(c.image.get()); }), "");
        EXPECT_EQ(got, c.want);
    }
    EXPECT_EQ(line6.size(), 72u);  // 71 characters and the line feed
}

// The buffer is sized 12 × n + n / 6 + 29; long size lines on few pixels must still fit
// (AddressSanitizer watches the writes).
TEST_F(Writers, ToAsciiFitsItsBufferForEveryShape) {
    for (auto [w, h] :
         {std::pair{1, 1}, {1, 47}, {47, 1}, {1, 48}, {5, 9}, {100000, 1}, {1, 1000000}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Image image = makeImage(w, h);
        Text text(IMGToASCII(image.get()));
        ASSERT_NE(text, nullptr);
        const std::int64_t n = std::int64_t{w} * h;
        EXPECT_LE(static_cast<std::int64_t>(std::strlen(text.get())) + 1, 12 * n + n / 6 + 29);
        // A pixel takes 12 characters, three for each sample and one for the space or line feed
        // after it. The fixed parts take 14, and the 2 stands for the space between width and
        // height and the line feed after them. For 1 x 1 that is 14 + 1 + 1 + 2 + 12 = 30, and 31
        // with the NUL, within the 41 bytes of the bound.
        EXPECT_EQ(std::strlen(text.get()), std::string("IMG{\nP3\n255\n}\n").size() +
                                               std::to_string(w).size() + std::to_string(h).size() +
                                               2 + 12 * n);
    }
}

TEST_F(Writers, ToAsciiRefusesOnce) {
    IMG noArray{2, 2, nullptr};
    // A size whose text would pass the signed 32-bit range is refused before allocating.
    std::uint32_t one = 0;
    // Its samples alone would take 12 * 200000000 = 2400000000 characters, above 2147483647. There
    // is just one pixel behind the pointer, so the refusal must come from the size before pixels
    // are read.
    IMG huge{200000000, 1, &one};
    for (const IMG* image : std::initializer_list<const IMG*>{nullptr, &noArray, &huge}) {
        // A value that is neither null nor ever dereferenced, so the null checked below must come
        // from the call.
        char* text = reinterpret_cast<char*>(1);
        EXPECT_EQ(StdoutOf([&] { text = IMGToASCII(image); }), kReport);
        EXPECT_EQ(text, nullptr);
    }
}

// The text's length from the size alone, so that a caller can refuse an image too large for
// IMG text before reading it: the length IMGToASCII gives, and its refusals.
TEST_F(Writers, TextLengthIsKnownFromTheSize) {
    for (auto [w, h] : {std::pair{1, 1}, {6, 1}, {7, 1}, {1, 7}, {13, 7}, {0, 5}, {5, 0}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // The temporary image lives until the end of this statement. The text is an allocation of
        // its own and outlives it.
        Text text(IMGToASCII(makeImage(w, h).get()));
        ASSERT_NE(text, nullptr);
        // The length leaves out the NUL: 30 for 1 x 1, and 5 for the sizes without area, whose
        // text is IMG{}.
        EXPECT_EQ(IMGTextLength(w, h), static_cast<std::int64_t>(std::strlen(text.get())));
    }
    // 16384 × 16384 is within the pixel budget, but its text is beyond 2^31 bytes.
    for (const auto& size : {std::pair{16384, 16384}, {-1, 1}, {200000000, 1}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(IMGTextLength(size.first, size.second), -1); }),
                  kReport);
    }
    // Belongs to the last size in the loop above, so that row has to stay last: a later refusal
    // would replace the message.
    EXPECT_STREQ(IMGLastError(),
                 "a 200000000 x 1 image is too large for IMG text (over 2147483647 bytes)");
}

// ---- IMGFromASCII ----

TEST_F(Writers, TextRoundTrip) {
    // 640 x 400 gives 12 * 256000 = 3072000 characters of samples, so the text goes well beyond
    // the 1 MiB within which the reader wants to find the header.
    for (auto [w, h] : {std::pair{1, 1}, {6, 1}, {7, 1}, {1, 7}, {13, 7}, {640, 400}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Image image = patterned(w, h);
        Text text(IMGToASCII(image.get()));
        ASSERT_NE(text, nullptr);
        Image back(IMGFromASCII(text.get()));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(SameImage(image.get(), back.get()));
    }
}

// Reads from an exactly sized heap copy, so a read past the NUL is an AddressSanitizer error;
// the reader over a stream of the same bytes must give the same image, or the same refusal.
Image fromText(const std::string& text, std::string* out = nullptr) {
    std::vector<char> data(text.begin(), text.end());
    data.push_back('\0');
    IMG* image = nullptr;
    std::string printed = StdoutOf([&] { image = IMGFromASCII(data.data()); });
    if (out) *out = printed;
    // Copied before the stream reader runs, since its own refusal would replace the message. After
    // a success the copy is not used.
    const std::string reason = IMGLastError();

    moire::FileOwner stream(std::fopen(WriteScratch("text.txt", text).c_str(), "rb"));
    EXPECT_TRUE(stream);
    IMG* streamed = nullptr;
    // The first call reads the header from the stream and its result goes straight into the
    // second, which makes the image. The output must equal that of the memory reader, so a refusal
    // in the first must not be reported again by the second.
    EXPECT_EQ(StdoutOf([&] { streamed = IMGRowsImage(IMGTextRowsRead(stream.get())); }), printed);
    EXPECT_EQ(streamed == nullptr, image == nullptr);
    // Comparing needs both images. If just one reader succeeded, the check above has already
    // failed, and going on would pass a null.
    if (streamed != nullptr && image != nullptr) {
        EXPECT_TRUE(IMGEqual(streamed, image));
    }
    if (streamed == nullptr) {
        EXPECT_EQ(IMGLastError(), reason) << "the stream and the memory give one reason";
    } else {
        // The streamed image has no owner object and is freed here by hand; the image read from
        // memory goes to the caller, null included.
        IMGFree(&streamed);
    }
    return Image(image);
}

TEST_F(Writers, FromAsciiReadings) {
    // Width and height are read from exactly where they are expected, so in " 2 1" the width has
    // no digits and is 0, and 2 becomes the height. Samples are read differently: other characters
    // before them are skipped, up to 65536 of them. Red is shifted up by 16 without a mask, so 300
    // = 0x12C gives 0x012C0000. Wrapping 99999999999 to 32 bits would give 0xE7FF0000 instead of
    // the 0xFFFF0000 wanted. The 3641 x 3 raster needs at least 6 * 10923 - 1 = 65537 bytes and
    // has 5, so 65532 are missing, just under 64 KiB.
    const struct {
        const char* name;
        std::string text;
        std::int32_t w, h;
        std::vector<std::uint32_t> pixels;
        // clang-format off
    } cases[] = {
        {"closing brace not required", "IMG{\nP3\n2 1\n255\n1 2 3 4 5 6", 2, 1, {0x00010203, 0x00040506}},
        {"text before and between the marks", "junk IMG  x {\n\tP3\n1 1\n255\n7 8 9\n}", 1, 1, {0x00070809}},
        {"space before the width reads width 0", "IMG{\nP3\n 2 1\n255\n1 2 3\n}\n", 0, 2, {}},
        {"two spaces before the height read height 0", "IMG{\nP3\n2  1\n255\n1 2 3\n}\n", 2, 0, {}},
        {"fewer samples leave pixels black", "IMG{\nP3\n3 1\n255\n1 2 3 4\n", 3, 1, {0x00010203, 0x00040000, 0}},
        {"a sample above 255 spills into the top byte", "IMG{\nP3\n1 1\n255\n300 0 0\n}", 1, 1, {0x012C0000}},
        {"a huge sample saturates instead of wrapping", "IMG{\nP3\n1 1\n255\n99999999999 0 0\n}", 1, 1, {0xFFFF0000}},
        {"high bytes are not digits", "IMG{\nP3\n1 1\n255\n\xB1 1 2 3", 1, 1, {0x00010203}},
        {"text ends after the width", "IMG{\nP3\n2", 2, 0, {}},
        {"text ends after the height", "IMG{\nP3\n2 1", 2, 1, {0, 0}},
        {"text ends after the maximum value", "IMG{\nP3\n1 2\n255", 1, 2, {0, 0}},
        {"text ends right after P3", "IMG{\nP3\n", 0, 0, {}},
        {"0 wide is made at once, however high", "IMG{\nP3\n0 2111111131\n255\n", 0, 2111111131, {}},
        {"0 high is made at once, however wide", "IMG{P3\n2111111131 0 255 1 2 3", 2111111131, 0, {}},
        {"merely short: under 64 KiB missing", "IMG{\nP3\n3641 3\n255\n1 2 3", 3641, 3, {0x00010203, 0}},
        {"64 KiB between two samples", "IMG{\nP3\n1 1\n255\n1" + std::string(65536, 'x') + "2 3", 1, 1, {0x00010203}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        Image image = fromText(c.text, &out);
        EXPECT_EQ(out, "");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.w);
        EXPECT_EQ(image->height, c.h);
        // Holds for the sizes without area too: such an image still has a pixel array.
        ASSERT_NE(image->pixels, nullptr);
        // Compares the listed pixels alone; for 3641 x 3 these are the first two of 10923.
        for (std::size_t i = 0; i < c.pixels.size(); ++i) {
            EXPECT_EQ(image->pixels[i], c.pixels[i]) << "pixel " << i;
        }
    }
}

TEST_F(Writers, FromAsciiMalformedFailsOnce) {
    // The marks must come in order, so a brace before IMG does not count, and P3 must be followed
    // by a line feed. That is why the text IMGToASCII gives for an image without area cannot be
    // read back. 4294967297 is 2^32 + 1 and would pass as width 1 if it were cut to 32 bits;
    // 2147483648 is one more than INT32_MAX.
    const struct {
        const char* fault;
        std::string text;
    } rows[] = {
        {"empty text", ""},
        {"no IMG", "{\nP3\n1 1\n255\n0 0 0\n}\n"},
        {"no brace after IMG", "{IMG\nP3\n1 1\n255\n0 0 0\n"},
        {"no P3 line", "IMG{\nP6\n1 1\n255\n0 0 0\n}\n"},
        {"P3 without its line feed", "IMG{P3 1 1 255 0 0 0}"},
        {"the empty image's own text", "IMG{}"},
        {"size not representable", "IMG{\nP3\n99999 99999\n255\n"},
        {"width wraps to 1 in 32 bits", "IMG{\nP3\n4294967297 1\n255\n1 2 3\n}\n"},
        {"height beyond INT32_MAX", "IMG{\nP3\n1 2147483648\n255\n1 2 3\n}\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        std::string out;
        EXPECT_EQ(fromText(row.text, &out), nullptr);
        EXPECT_EQ(out, kReport);
    }
    // Each reason is one line that names the fault.
    const struct {
        const char* fault;
        std::string text;
        const char* reason;
    } reasons[] = {
        {"no IMG", "hello", "not IMG text: no \"IMG\" in it"},
        {"no brace", "IMG\nP3\n1 1\n255\n", "no \"{\" after its \"IMG\""},
        {"no P3 line", "IMG{P3 1 1 255 0 0 0}", "no \"P3\" line after its \"IMG{\""},
        {"a width beyond 32 bits", "IMG{\nP3\n4294967297 1\n255\n",
         "the IMG text gives a width of 4294967297, beyond 2147483647"},
        {"far too short: 16384 x 16384 in 32 bytes", "IMG{\nP3\n16384 16384\n255\n1 2 3 }",
         "the data holds 7 bytes of a 16384 x 16384 raster that needs 1610612735"},
        {"more than 64 KiB between two samples",
         "IMG{\nP3\n1 1\n255\n1" + std::string(65537, 'x') + "2 3",
         "the IMG text has more than 65536 characters before a sample of pixel (0, 0)"},
        {"the header beyond the first 1 MiB",
         std::string((1 << 20) + 1, 'y') + "IMG{\nP3\n1 1\n255\n",
         "no IMG text header in its first 1 MiB"},
    };
    for (const auto& row : reasons) {
        SCOPED_TRACE(row.fault);
        std::string out;
        EXPECT_EQ(fromText(row.text, &out), nullptr);
        EXPECT_EQ(out, kReport);
        EXPECT_NE(std::string(IMGLastError()).find(row.reason), std::string::npos)
            << IMGLastError();
        // A line feed inside the reason would spread one message over several lines.
        EXPECT_EQ(std::string(IMGLastError()).find('\n'), std::string::npos);
    }
    EXPECT_EQ(StdoutOf([] { EXPECT_EQ(IMGFromASCII(nullptr), nullptr); }), kReport);
}

// ---- IMGFindText ----

TEST_F(Writers, FindTextReturnsTheIndexPastTheFirstMatch) {
    const struct {
        const char* text;
        const char* pattern;
        std::int32_t want;
    } cases[] = {
        {"ABCABD", "ABD", 6}, {"XIMG", "IMG", 4}, {"IIMG", "IMG", 4},   {"abc", "{", 0},
        {"", "IMG", 0},       {"abc", "", 0},     {"IMGIMG", "IMG", 3}, {"ab", "abc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        std::int32_t got = -1;
        EXPECT_EQ(StdoutOf([&] { got = IMGFindText(c.text, c.pattern); }), "");
        EXPECT_EQ(got, c.want);
    }
    // A null argument gives the same 0 as a missing pattern; the report is what tells the two
    // apart.
    EXPECT_EQ(StdoutOf([] { EXPECT_EQ(IMGFindText(nullptr, "IMG"), 0); }), kReport);
    EXPECT_EQ(StdoutOf([] { EXPECT_EQ(IMGFindText("IMG", nullptr), 0); }), kReport);
}

// ---- IMGWritePPM and IMGEncodePPM: the same P6 data to a stream and to memory ----

TEST_F(Writers, StreamAndMemoryGetTheBytesOfTheFile) {
    for (const auto& [w, h] :
         {std::pair{1, 1}, std::pair{2, 1}, std::pair{64, 65}, std::pair{4097, 1}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        Image image = patterned(w, h);
        const std::string file = path("file.ppm"), streamed = path("stream.ppm");
        ASSERT_TRUE(IMGSavePPM(image.get(), file.c_str()));
        // The stream gets the data from its position on; what was there before stays.
        std::FILE* stream = std::fopen(streamed.c_str(), "wb");
        ASSERT_NE(stream, nullptr);
        std::fputs("before|", stream);
        // The writer leaves the stream open and the caller closes it. The file is compared after
        // fclose, when buffered bytes have reached it.
        EXPECT_EQ(StdoutOf([&] { EXPECT_TRUE(IMGWritePPM(image.get(), stream)); }), "");
        std::fclose(stream);
        EXPECT_EQ(bytesOf(streamed), "before|" + bytesOf(file));

        std::size_t size = 0;
        moire::Malloced<unsigned char[]> bytes(IMGEncodePPM(image.get(), &size));
        ASSERT_NE(bytes, nullptr);
        // Built with the returned size, since the samples may contain zero bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.get()), size), bytesOf(file));
    }
}

TEST_F(Writers, StreamAndMemoryRefuseWhatTheFileWriterRefuses) {
    Image image = makeImage(2, 2);
    IMG noArray{2, 2, nullptr};
    Image zeroWidth = makeImage(0, 3);
    std::FILE* sink = std::fopen(path("sink").c_str(), "wb");
    ASSERT_NE(sink, nullptr);
    // A marker value: a refused encoding must leave the caller's size untouched, which the loop
    // checks after each row.
    std::size_t size = 7;
    const struct {
        const char* fault;
        const IMG* image;
        std::FILE* stream;
        std::size_t* size;
    } rows[] = {
        {"null image", nullptr, sink, &size},
        {"no pixel array", &noArray, sink, &size},
        {"nowhere to write", image.get(), nullptr, nullptr},
        {"zero width", zeroWidth.get(), sink, &size},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        EXPECT_EQ(StdoutOf([&] { EXPECT_FALSE(IMGWritePPM(row.image, row.stream)); }), kReport);
        EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(IMGEncodePPM(row.image, row.size), nullptr); }),
                  kReport);
        EXPECT_EQ(size, 7u);
    }
    std::fclose(sink);
    // One stream serves the four rows, and once closed it must be empty: a refusal comes before
    // the header is written.
    EXPECT_EQ(bytesOf(path("sink")), "");

    // A stream whose every write fails: false, with the system's reason.
    if (std::FILE* full = std::fopen("/dev/full", "wb")) {
        Image big = patterned(64, 64);
        EXPECT_EQ(StdoutOf([&] { EXPECT_FALSE(IMGWritePPM(big.get(), full)); }), kReport);
        EXPECT_NE(std::string(IMGLastError()).find("cannot write to the stream"),
                  std::string::npos);
        std::fclose(full);
    }
}

}  // namespace
