/*
 * Draws characters, hex numbers and lines of text from a made-up font into small images and checks
 * where each pixel came from. The font image is filled with pixels that encode their own
 * coordinates, so reading a target pixel back gives its source position, and dividing by the cell
 * size gives the character code. That decoding relies on targets that start black, since black
 * stands for "not drawn". Calls that must refuse their input run under a capture of standard
 * output, which pins both what they print and that the target stays untouched.
 */
#include "moire/text/font.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "tests/support/capture.h"
#include "tests/support/owners.h"

namespace {

using Font = FontPtr;

using Image = moire::IMGOwner;

// Every pixel of the font image names its own position, so a drawn pixel tells where in the
// font image it came from. No pixel is black.
constexpr std::uint32_t kPositionTag = 0x00800000;
// The low ten bits hold x and the next ten hold y, so both must stay below 1024 to be read back.
// Position (8, 32) gives 0x00808008. The tag bit keeps (0, 0) from being black, which would count
// as transparent.
std::uint32_t PositionPixel(std::int32_t x, std::int32_t y) {
    return kPositionTag | static_cast<std::uint32_t>(y) << 10 | static_cast<std::uint32_t>(x);
}

// Writes each pixel, so the content does not depend on what IMGSetSize leaves in a new array. The
// default fill of 0 is what the readers below take for undrawn.
Image MakeImage(std::int32_t width, std::int32_t height, std::uint32_t fill = 0) {
    Image image(IMGNew());
    IMGSetSize(image.get(), width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) IMGPutPixel(image.get(), x, y, fill);
    return image;
}

// A font of cellWidth × cellHeight cells whose image is `columns` cells wide and `rows` high.
Font MakeFont(std::int32_t cellWidth, std::int32_t cellHeight, std::int32_t columns,
              std::int32_t rows) {
    Font font(FONTNew());
    font->cellWidth = cellWidth;
    font->cellHeight = cellHeight;
    // The font owns this image and FONTFree releases it with the font, so it must not be given to
    // an Image as well.
    font->image = IMGNew();
    IMGSetSize(font->image, cellWidth * columns, cellHeight * rows);
    for (std::int32_t y = 0; y < font->image->height; ++y)
        for (std::int32_t x = 0; x < font->image->width; ++x)
            IMGPutPixel(font->image, x, y, PositionPixel(x, y));
    return font;
}

struct Source {
    std::int32_t x, y;
    bool operator==(const Source&) const = default;
};

// Where the pixel at (x, y) of target came from in the font image; {-1, -1} if not drawn.
Source SourceOf(const IMG* target, std::int32_t x, std::int32_t y) {
    const std::uint32_t pixel = IMGGetPixel(target, x, y);
    // Tests the tag bit, not just for a non-zero pixel. A white background has that bit set and
    // would decode as (1023, 1023), so this works on black targets but not on white ones.
    if ((pixel & kPositionTag) == 0) return {-1, -1};
    return {static_cast<std::int32_t>(pixel & 0x3FF),
            static_cast<std::int32_t>((pixel >> 10) & 0x3FF)};
}

// The code of the glyph whose top-left corner is at (x, y) of target, or -1 if none.
std::int32_t CodeAt(const FONT* font, const IMG* target, std::int32_t x, std::int32_t y) {
    const Source source = SourceOf(target, x, y);
    if (source.x < 0) return -1;
    // Undoes the strip layout: in a 128-pixel image of 8 x 8 cells, source (8, 32) gives 32 / 8 *
    // 16 + 8 / 8 = 65. This holds only if the image width is a multiple of the cell width; the
    // wrapped-strip cases compare source positions instead.
    const std::int32_t perRow = font->image->width / font->cellWidth;
    return source.y / font->cellHeight * perRow + source.x / font->cellWidth;
}

std::size_t DrawnPixels(const IMG* image) {
    std::size_t drawn = 0;
    // The comparison adds 0 or 1, so a black glyph pixel is not counted.
    for (std::int32_t i = 0; i < image->width * image->height; ++i) drawn += image->pixels[i] != 0;
    return drawn;
}

bool AllPixels(const IMG* image, std::uint32_t value) {
    for (std::int32_t i = 0; i < image->width * image->height; ++i)
        if (image->pixels[i] != value) return false;
    return true;
}

TEST(FontNew, HasA6x6CellAndNoImageAndDrawsNothing) {
    Font font(FONTNew());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->cellWidth, 6);
    EXPECT_EQ(font->cellHeight, 6);
    EXPECT_EQ(font->image, nullptr);

    Image target = MakeImage(16, 16);
    // The trace switch is off: refusals print nothing.
    EXPECT_EQ(StdoutOf([&] {
                  FONTDrawChar(font.get(), 65, 0, 0, target.get());
                  FONTDrawLine(font.get(), "AB", 0, 0, target.get());
                  FONTDrawHex32(font.get(), 0x12345678, 0, 0, target.get());
              }),
              "");
    EXPECT_TRUE(AllPixels(target.get(), 0));
}

TEST(FontFree, ReleasesTheImageAndNullsThePointer) {
    FONT* font = FONTNew();
    font->image = IMGNew();
    FONTFree(&font);
    EXPECT_EQ(font, nullptr);

    // Covers both kinds of nothing to free: a pointer already nulled by the first call, and no
    // pointer at all.
    EXPECT_EQ(StdoutOf([&] {
                  FONTFree(&font);
                  FONTFree(nullptr);
              }),
              "");
}

TEST(FontDrawChar, TakesEachCodeFromItsCellOfTheStrip) {
    struct Case {
        const char* name;
        std::int32_t imageWidth;
        std::int32_t code;
        Source cell;
    };
    // The cell starts at code * 8 along a strip cut into rows of the image width. Code 65 is at
    // 520: 520 % 128 = 8 and 520 / 128 = 4 rows down, so (8, 32). At width 20, code 3 is at 24,
    // which wraps to x 4 in the second row.
    const Case cases[] = {
        {"65 in a 128-pixel grid", 128, 65, {8, 32}},
        {"15 ends the first row", 128, 15, {120, 0}},
        {"16 starts the second row", 128, 16, {0, 8}},
        {"0", 128, 0, {0, 0}},
        {"255 is the last cell", 128, 255, {120, 120}},
        {"strip wrapped at a width that is no multiple of the cell", 20, 3, {4, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font = MakeFont(8, 8, 16, 16);
        // Changing the width changes where each pixel lies, so the position tags are written again
        // afterwards.
        IMGSetSize(font->image, c.imageWidth, 128);
        for (std::int32_t y = 0; y < 128; ++y)
            for (std::int32_t x = 0; x < c.imageWidth; ++x)
                IMGPutPixel(font->image, x, y, PositionPixel(x, y));
        Image target = MakeImage(10, 10);
        FONTDrawChar(font.get(), c.code, 1, 2, target.get());
        for (std::int32_t y = 0; y < 10; ++y)
            for (std::int32_t x = 0; x < 10; ++x) {
                // The cell covers x 1 to 8 and y 2 to 9, which leaves a margin on the left, right
                // and top where a stray pixel would show.
                const bool inCell = x >= 1 && x < 9 && y >= 2 && y < 10;
                const Source expected =
                    inCell ? Source{c.cell.x + x - 1, c.cell.y + y - 2} : Source{-1, -1};
                ASSERT_EQ(SourceOf(target.get(), x, y), expected) << x << ", " << y;
            }
    }
}

TEST(FontDrawChar, CodesWithoutACellDrawNothing) {
    // 256 lies just below the image; -1, -16 and -17 lie left of it, above it and both. The large
    // codes guard against 32-bit wrapping: INT_MIN * 8 would wrap to 0 and draw the cell of code
    // 0.
    const std::int32_t codes[] = {256, -1, -16, -17, 1 << 28, INT_MAX, INT_MIN};
    Font font = MakeFont(8, 8, 16, 16);
    for (std::int32_t code : codes) {
        SCOPED_TRACE(code);
        Image target = MakeImage(16, 16);
        FONTDrawChar(font.get(), code, 0, 0, target.get());
        EXPECT_TRUE(AllPixels(target.get(), 0));
    }
}

TEST(FontCellOrigin, IsTheStripPositionOrNothingPastThe32BitRange) {
    struct Case {
        const char* name;
        std::int32_t cellWidth, cellHeight, imageWidth, code;
        bool has;
        Source origin;
    };
    // For -17 the strip position is -136, and -136 % 128 and -136 / 128 * 8 both give -8. In the
    // 8-pixel-wide image the row of INT_MAX is INT_MAX itself, which times 8 no longer fits. A
    // width of 0 must be refused before it is divided by.
    const Case cases[] = {
        {"65 in a 128-pixel grid", 8, 8, 128, 65, true, {8, 32}},
        {"negative codes truncate toward zero", 8, 8, 128, -17, true, {-8, -8}},
        {"strip wrapped at no multiple of the cell", 8, 8, 20, 3, true, {4, 8}},
        {"lowest cell row that still fits", 1, 1, 1, INT_MIN, true, {0, INT_MIN}},
        {"cell row past the 32-bit range", 8, 8, 8, INT_MAX, false, {}},
        {"row times height past even 64 bits", INT_MAX, INT_MAX, 1, INT_MAX, false, {}},
        {"image without columns", 8, 8, 0, 65, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font(FONTNew());
        font->cellWidth = c.cellWidth;
        font->cellHeight = c.cellHeight;
        font->image = IMGNew();
        // One pixel row is enough even for an expected y of 32: the origin is computed without
        // regard to the image height, and a true result does not mean that the cell lies inside
        // the image.
        IMGSetSize(font->image, c.imageWidth, 1);
        // A value that no case expects, so a refused call that still writes to its outputs is
        // noticed.
        Source origin{-7, -7};
        EXPECT_EQ(FONTCellOrigin(font.get(), c.code, &origin.x, &origin.y), c.has);
        EXPECT_EQ(origin, (c.has ? c.origin : Source{-7, -7}));
    }
    Font bare(FONTNew());
    std::int32_t x = 0, y = 0;
    EXPECT_FALSE(FONTCellOrigin(nullptr, 65, &x, &y));
    EXPECT_FALSE(FONTCellOrigin(bare.get(), 65, &x, &y));
    Font font = MakeFont(8, 8, 16, 16);
    EXPECT_FALSE(FONTCellOrigin(font.get(), 65, nullptr, &y));
    EXPECT_FALSE(FONTCellOrigin(font.get(), 65, &x, nullptr));
}

TEST(FontDrawChar, BlackGlyphPixelsAreTransparent) {
    Font font = MakeFont(2, 2, 1, 1);
    IMGPutPixel(font->image, 1, 0, 0);
    // White instead of black, so that a skipped pixel can be told from one painted black.
    Image target = MakeImage(2, 2, 0x00FFFFFF);
    FONTDrawChar(font.get(), 0, 0, 0, target.get());
    EXPECT_EQ(IMGGetPixel(target.get(), 0, 0), PositionPixel(0, 0));
    EXPECT_EQ(IMGGetPixel(target.get(), 1, 0), 0x00FFFFFFu);
    EXPECT_EQ(IMGGetPixel(target.get(), 0, 1), PositionPixel(0, 1));
    EXPECT_EQ(IMGGetPixel(target.get(), 1, 1), PositionPixel(1, 1));
}

TEST(FontDrawChar, BadImagesDrawNothing) {
    Font font = MakeFont(8, 8, 16, 16);
    // The cell of 65 exists, so the call gets as far as the missing target and prints one report.
    // The refusals below, for lack of a cell or a font, are silent.
    EXPECT_EQ(StdoutOf([&] { FONTDrawChar(font.get(), 65, 0, 0, nullptr); }), "IMG error\n");

    // A font image without columns holds no cell.
    IMGSetSize(font->image, 0, 128);
    Image target = MakeImage(8, 8);
    EXPECT_EQ(StdoutOf([&] { FONTDrawChar(font.get(), 65, 0, 0, target.get()); }), "");
    EXPECT_TRUE(AllPixels(target.get(), 0));

    EXPECT_EQ(StdoutOf([&] { FONTDrawChar(nullptr, 65, 0, 0, target.get()); }), "");
    EXPECT_TRUE(AllPixels(target.get(), 0));
}

// The codes drawn side by side from (x, y), one cell width apart, as text; stops at the
// first cell with nothing drawn.
std::string DrawnText(const FONT* font, const IMG* target, std::int32_t x, std::int32_t y) {
    std::string text;
    // Ends only at an undrawn cell, so callers use targets with room left after the longest text.
    // A space does not end it, because this font has no black pixels in its cell for 32.
    for (std::int32_t code = CodeAt(font, target, x, y); code >= 0;
         code = CodeAt(font, target, x, y)) {
        text += static_cast<char>(code);
        x += font->cellWidth;
    }
    return text;
}

TEST(FontDrawHex, UpperCaseDigitsMostSignificantFirst) {
    enum class Width { k8, k16, k32 };
    struct Case {
        Width width;
        std::uint32_t value;
        const char* digits;
    };
    // The 8- and 16-bit forms ignore higher bits, so 0xFFFFFF3A draws 3A, and leading zeros are
    // kept.
    const Case cases[] = {
        {Width::k8, 0x3A, "3A"},
        {Width::k8, 0xFF, "FF"},
        {Width::k8, 0x05, "05"},
        {Width::k8, 0xFFFFFF3A, "3A"},
        {Width::k16, 0x1234, "1234"},
        {Width::k16, 0xABCD00F0, "00F0"},
        {Width::k32, 0x89ABCDEF, "89ABCDEF"},
        {Width::k32, 0, "00000000"},
        {Width::k32, 0x01234567, "01234567"},
    };
    // A cell size other than 8 shows that digits are one cell width apart.
    for (std::int32_t cell : {8, 6}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.digits) + ", cell " + std::to_string(cell));
            Font font = MakeFont(cell, cell, 16, 8);
            // Eight digits starting at cell + 1 end at 9 * cell + 1, which leaves undrawn columns
            // to stop DrawnText.
            Image target = MakeImage(12 * cell, 3 * cell);
            // Not a multiple of the cell size, so a start rounded to the cell grid would fail.
            const std::int32_t x = cell + 1;
            const std::int32_t y = 2;
            switch (c.width) {
                case Width::k8:
                    FONTDrawHex8(font.get(), c.value, x, y, target.get());
                    break;
                case Width::k16:
                    FONTDrawHex16(font.get(), c.value, x, y, target.get());
                    break;
                case Width::k32:
                    FONTDrawHex32(font.get(), c.value, x, y, target.get());
                    break;
            }
            EXPECT_EQ(DrawnText(font.get(), target.get(), x, y), c.digits);
            // The pixel just left of the start must be untouched, so no digit was put in front.
            EXPECT_EQ(SourceOf(target.get(), x - 1, y), (Source{-1, -1}));
        }
    }
}

TEST(FontDrawLine, DrawsOneLineOnly) {
    struct Case {
        const char* name;
        const char* text;
        const char* drawn;
    };
    const Case cases[] = {
        {"whole text", "Hex 1", "Hex 1"},
        {"stops at the newline", "AB\nCD", "AB"},
        {"begins with a newline", "\nAB", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font = MakeFont(8, 8, 16, 8);
        // Three cell rows high with the text in the middle one, so a second line would land inside
        // the image and be counted. Each character adds 64 drawn pixels, the space included.
        Image target = MakeImage(80, 24);
        FONTDrawLine(font.get(), c.text, 8, 8, target.get());
        EXPECT_EQ(DrawnText(font.get(), target.get(), 8, 8), c.drawn);
        // Nothing above, below or after the line.
        EXPECT_EQ(DrawnPixels(target.get()), 64 * std::string(c.drawn).size());
    }
}

TEST(FontDrawLine, BytesAbove127AreNegativeCodesThatStillTakeTheirCell) {
    Font font = MakeFont(8, 8, 16, 8);
    Image target = MakeImage(32, 8);
    // The escape ends before Z, which is no hex digit. Where char is signed, the byte 0xC8 is code
    // -56, whose cell would lie above the image.
    FONTDrawLine(font.get(), "A\xC8Z", 0, 0, target.get());
    EXPECT_EQ(CodeAt(font.get(), target.get(), 0, 0), 'A');
    EXPECT_EQ(CodeAt(font.get(), target.get(), 8, 0), -1);
    // The far corner of the skipped cell, which shows that neither neighbour reaches into it.
    EXPECT_EQ(CodeAt(font.get(), target.get(), 15, 7), -1);
    EXPECT_EQ(CodeAt(font.get(), target.get(), 16, 0), 'Z');
}

TEST(FontDrawLine, NullTextDrawsNothing) {
    Font font = MakeFont(8, 8, 16, 8);
    Image target = MakeImage(8, 8);
    EXPECT_EQ(StdoutOf([&] { FONTDrawLine(font.get(), nullptr, 0, 0, target.get()); }), "");
    EXPECT_TRUE(AllPixels(target.get(), 0));
}

// Digits and characters whose position passes the 32-bit range lie off every target.
TEST(FontDrawLine, PositionsPastTheLimitDrawNothing) {
    Font font = MakeFont(8, 8, 16, 8);
    Image target = MakeImage(16, 16);
    // The first character starts in range but right of the target; the second would start at
    // INT_MAX + 4, so the advance must not overflow.
    FONTDrawLine(font.get(), "ABC", INT_MAX - 4, 0, target.get());
    FONTDrawHex32(font.get(), 0x12345678, INT_MAX - 4, 0, target.get());
    // A negative width moves each step to the left, which takes the second position below INT_MIN
    // and tests the other end of the range.
    font->cellWidth = -8;
    FONTDrawLine(font.get(), "ABC", INT_MIN + 4, 0, target.get());
    FONTDrawHex32(font.get(), 0x12345678, INT_MIN + 4, 0, target.get());
    EXPECT_TRUE(AllPixels(target.get(), 0));
}

}  // namespace
