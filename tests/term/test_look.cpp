// The looks of the codes as terminal cells, worked out from a font: the shipped font's letters
// and tiles, and small made-up fonts whose cells call for each kind of block and shade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/pnm.h"
#include "moire/term/look.h"
#include "moire/text/font.h"
#include "tests/support/owners.h"

namespace {

constexpr std::uint32_t kTextColour = 0xECF0FF;
constexpr std::int32_t kTileCodes[] = {0, 1, 2, 4, 5, 6, 8, 9, 10};

FontPtr ShippedFont() {
    FontPtr font(FONTNew());
    font->cellWidth = 8;
    font->cellHeight = 8;
    font->image = IMGLoadPNM(MOIRE_SOURCE_DIR "/data/font8x8.ppm");
    return font;
}

// The pixels of code's 8 × 8 cell in a font image of 16 cells a row.
std::vector<std::uint32_t> CellPixels(const FONT* font, std::int32_t code) {
    std::vector<std::uint32_t> pixels;
    const std::int32_t x0 = code % 16 * 8, y0 = code / 16 * 8;
    for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) {
            pixels.push_back(font->image->pixels[(y0 + y) * font->image->width + x0 + x]);
        }
    }
    return pixels;
}

// The share of the cell, in 64ths, that a glyph draws in its ink.
std::int32_t InkShare(char32_t glyph) {
    switch (glyph) {
        case U' ':
            return 0;
        case kTermFullBlock:
            return 64;
        case kTermUpperHalf:
        case kTermLowerHalf:
        case kTermLeftHalf:
        case kTermRightHalf:
        case kTermMediumShade:
            return 32;
        case kTermUpperEighth:
        case kTermLowerEighth:
        case kTermLeftEighth:
        case kTermRightEighth:
            return 8;
        case kTermLightShade:
            return 16;
        case kTermDarkShade:
            return 48;
        default:
            return -1;
    }
}

TEST(TermLook, ShippedFontLettersAreThemselvesInTheTextColour) {
    const FontPtr font = ShippedFont();
    ASSERT_EQ(font->image->width, 128);
    TERMLOOKS looks;
    TERMLOOKSFromFont(font.get(), &looks);
    for (std::int32_t code = 33; code <= 126; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(looks.code[code].glyph, static_cast<char32_t>(code));
        EXPECT_EQ(looks.code[code].fg, kTextColour);
        EXPECT_EQ(looks.code[code].bg, 0u);
    }
    EXPECT_EQ(looks.code[32].glyph, U' ');
    EXPECT_EQ(looks.code[32].bg, 0u);
    // Cells without ink, and codes past the image, are blanks.
    for (const std::int32_t code : {3, 7, 11, 127, 128, 255}) {
        EXPECT_EQ(looks.code[code].glyph, U' ') << code;
        EXPECT_EQ(looks.code[code].bg, 0u) << code;
    }
}

// Each tile becomes a block or shade in its own two colours, the ink covering the share of the
// cell that its colour covers in the tile.
TEST(TermLook, ShippedFontTilesKeepTheirColoursAndShares) {
    const FontPtr font = ShippedFont();
    TERMLOOKS looks;
    TERMLOOKSFromFont(font.get(), &looks);
    for (const std::int32_t code : kTileCodes) {
        SCOPED_TRACE(code);
        const std::vector<std::uint32_t> pixels = CellPixels(font.get(), code);
        std::map<std::uint32_t, std::int32_t> counts;
        for (const std::uint32_t p : pixels) ++counts[p];
        ASSERT_EQ(counts.size(), 2u) << "each shipped tile has two colours";
        const TERMLOOK look = looks.code[code];
        ASSERT_TRUE(counts.count(look.fg) == 1 && counts.count(look.bg) == 1);
        ASSERT_NE(look.fg, look.bg);
        EXPECT_EQ(InkShare(look.glyph), counts[look.fg]);
        std::uint32_t sums[3] = {0, 0, 0};
        for (const std::uint32_t p : pixels) {
            for (int c = 0; c < 3; ++c) sums[c] += p >> (8 * c) & 0xFF;
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(look.mean >> (8 * c) & 0xFF, (sums[c] + 32) / 64) << "channel " << c;
        }
    }
    // Where the tile's colours lie: a fine dither and diagonal stripes are shades; the front
    // tile's top row of highlight is the upper eighth block over its face colour.
    for (const std::int32_t first : {0, 4, 8}) {
        EXPECT_EQ(looks.code[first].glyph, kTermMediumShade);
        EXPECT_EQ(looks.code[first + 1].glyph, kTermMediumShade);
        EXPECT_EQ(looks.code[first + 2].glyph, kTermUpperEighth);
    }
}

// A made-up font of 8 × 8 cells, one cell a code in one row, drawn by rule.
struct MadeCell {
    const char* what;
    std::uint32_t (*pixel)(std::int32_t x, std::int32_t y);
    char32_t glyph;
    std::uint32_t fg, bg;  // 0xFFFFFFFF: not compared (not shown by the glyph)
};

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00C000;
constexpr std::uint32_t kNotShown = 0xFFFFFFFF;

const MadeCell kMadeCells[] = {
    {"one colour", [](std::int32_t, std::int32_t) { return kRed; }, U' ', kNotShown, kRed},
    {"top half over bottom half", [](std::int32_t, std::int32_t y) { return y < 4 ? kRed : kBlue; },
     kTermUpperHalf, kRed, kBlue},
    {"left half beside right half",
     [](std::int32_t x, std::int32_t) { return x < 4 ? kGreen : kBlue; }, kTermLeftHalf, kGreen,
     kBlue},
    {"a column at the right edge",
     [](std::int32_t x, std::int32_t) { return x == 7 ? kRed : kBlue; }, kTermRightEighth, kRed,
     kBlue},
    {"a row at the bottom on black",
     [](std::int32_t, std::int32_t y) { return y == 7 ? kGreen : 0u; }, kTermLowerEighth, kGreen,
     0},
    {"a dot every four pixels",
     [](std::int32_t x, std::int32_t y) { return (x + 2 * y) % 4 == 0 ? kRed : kBlue; },
     kTermLightShade, kRed, kBlue},
    {"three dots in four",
     [](std::int32_t x, std::int32_t y) { return (x + 2 * y) % 4 == 0 ? kBlue : kRed; },
     kTermLightShade, kBlue, kRed},
    // A third colour near the second joins its shape: still the upper half.
    {"a third colour close to one of two",
     [](std::int32_t x, std::int32_t y) { return y < 4    ? kRed
                                                 : x == 0 ? 0x0000E0
                                                          : kBlue; },
     kTermUpperHalf, kRed, kBlue},
};

TEST(TermLook, MadeUpTilesPickTheBlockOrShadeThatMatches) {
    const auto count = static_cast<std::int32_t>(std::size(kMadeCells));
    FontPtr font(FONTNew());
    font->cellWidth = 8;
    font->cellHeight = 8;
    font->image = IMGNewSized(8 * count, 8);
    for (std::int32_t i = 0; i < count; ++i) {
        for (std::int32_t y = 0; y < 8; ++y) {
            for (std::int32_t x = 0; x < 8; ++x) {
                font->image->pixels[y * 8 * count + 8 * i + x] = kMadeCells[i].pixel(x, y);
            }
        }
    }
    TERMLOOKS looks;
    TERMLOOKSFromFont(font.get(), &looks);
    for (std::int32_t i = 0; i < count; ++i) {
        const MadeCell& c = kMadeCells[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(static_cast<std::uint32_t>(looks.code[i].glyph),
                  static_cast<std::uint32_t>(c.glyph));
        if (c.fg != kNotShown) {
            EXPECT_EQ(looks.code[i].fg, c.fg);
        }
        if (c.bg != kNotShown) {
            EXPECT_EQ(looks.code[i].bg, c.bg);
        }
    }
    // Past the image's one row of cells every code is blank.
    EXPECT_EQ(looks.code[count].glyph, U' ');
    EXPECT_EQ(looks.code[count].bg, 0u);
}

TEST(TermLook, LettersTakeTheirMostCommonInk) {
    // Code 33 ('!') in a row of 34 cells: 8 red pixels on top, 14 blue ones below, black else.
    FontPtr font(FONTNew());
    font->cellWidth = 8;
    font->cellHeight = 8;
    font->image = IMGNewSized(8 * 34, 8);
    for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) {
            font->image->pixels[y * 8 * 34 + 8 * 33 + x] = y == 0 ? kRed : x < 2 ? kBlue : 0u;
        }
    }
    TERMLOOKS looks;
    TERMLOOKSFromFont(font.get(), &looks);
    EXPECT_EQ(looks.code[33].glyph, U'!');
    EXPECT_EQ(looks.code[33].fg, kBlue);
    EXPECT_EQ(looks.code[33].bg, 0u);
}

TEST(TermLook, PixelsPastTheImageReadBlack) {
    // 6 × 6 cells in a 10-pixel-wide image: code 1's cell starts at column 6 and has only 4
    // columns of image (green), so a third of it is black; code 2's cell lies below the image.
    FontPtr font(FONTNew());
    font->cellWidth = 6;
    font->cellHeight = 6;
    font->image = IMGNewSized(10, 6);
    std::fill_n(font->image->pixels, 60, kGreen);
    TERMLOOKS looks;
    TERMLOOKSFromFont(font.get(), &looks);
    // Two thirds green: the nearest share is three quarters, in either of its two forms.
    const TERMLOOK cut = looks.code[1];
    ASSERT_TRUE((cut.fg == kGreen && cut.bg == 0) || (cut.fg == 0 && cut.bg == kGreen));
    EXPECT_EQ(cut.fg == kGreen ? InkShare(cut.glyph) : 64 - InkShare(cut.glyph), 48);
    EXPECT_EQ(looks.code[2].glyph, U' ');
    EXPECT_EQ(looks.code[2].bg, 0u);
    EXPECT_EQ(looks.code[0].glyph, U' ');
    EXPECT_EQ(looks.code[0].bg, kGreen);
}

TEST(TermLook, NoUsableFontLeavesEveryCodeBlank) {
    FontPtr noImage(FONTNew());
    FontPtr hugeCells(FONTNew());
    hugeCells->cellWidth = 33;
    hugeCells->cellHeight = 8;
    hugeCells->image = IMGNewSized(33 * 16, 8 * 16);
    std::fill_n(hugeCells->image->pixels, 33 * 16 * 8 * 16, kRed);
    for (const FONT* font :
         {static_cast<const FONT*>(nullptr), static_cast<const FONT*>(noImage.get()),
          static_cast<const FONT*>(hugeCells.get())}) {
        TERMLOOKS looks;
        TERMLOOKSFromFont(font, &looks);
        for (std::int32_t code = 0; code < kTermCodes; ++code) {
            ASSERT_EQ(looks.code[code].glyph, U' ') << code;
            ASSERT_EQ(looks.code[code].bg, 0u) << code;
        }
    }
    TERMLOOKSFromFont(nullptr, nullptr);  // ignored
    EXPECT_EQ(TERMLOOKOf(nullptr, 65).glyph, U' ');
}

}  // namespace
