#include "text/render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "img/img.h"
#include "img/img_owner.h"
#include "tests/support/capture.h"
#include "tests/support/owners.h"
#include "tests/support/picture.h"
#include "text/font.h"
#include "text/txtscr.h"

namespace {

using Font = FontPtr;

using Image = IMGOwner;

using Screen = ScreenPtr;

constexpr std::int32_t kColumns = 16;  // cells per row of the font image
constexpr std::uint32_t kBackground = 0x00FFFFFF;
constexpr std::int32_t kBlank = 32;

// Every pixel of a glyph cell has the colour of its code, except the blank cell, which is
// black like a real font's.
std::uint32_t Colour(std::int32_t code) {
    return 0x00400000 + static_cast<std::uint32_t>(code);
}

Font MakeFont(std::int32_t cell) {
    Font font(FONTNew());
    font->cellWidth = cell;
    font->cellHeight = cell;
    font->image = IMGNew();
    IMGSetSize(font->image, kColumns * cell, kColumns * cell);
    for (std::int32_t y = 0; y < font->image->height; ++y)
        for (std::int32_t x = 0; x < font->image->width; ++x) {
            const std::int32_t code = y / cell * kColumns + x / cell;
            IMGPutPixel(font->image, x, y, code == kBlank ? 0 : Colour(code));
        }
    return font;
}

Image MakeTarget(std::int32_t width, std::int32_t height) {
    Image image(IMGNew());
    IMGSetSize(image.get(), width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) IMGPutPixel(image.get(), x, y, kBackground);
    return image;
}

// A 5 × 4 screen whose cells all hold different codes, none of them blank.
Screen MakeScreen() {
    Screen screen(TXTSCRNew());
    TXTSCRSetSize(screen.get(), 5, 4);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 5; ++x) TXTSCRPutValue(screen.get(), x, y, 65 + y * 5 + x);
    return screen;
}

TEST(DemoRenderScreen, DrawsEveryCellRowMajorAtEightPixelSteps) {
    Font font = MakeFont(8);
    Screen screen = MakeScreen();
    Image target = MakeTarget(40, 32);
    DemoRenderScreen(target.get(), screen.get(), font.get());
    EXPECT_EQ(IMGGetPixel(target.get(), 24, 16), Colour(65 + 2 * 5 + 3));
    for (std::int32_t y = 0; y < 32; ++y)
        for (std::int32_t x = 0; x < 40; ++x) {
            ASSERT_EQ(IMGGetPixel(target.get(), x, y), Colour(65 + y / 8 * 5 + x / 8))
                << x << ", " << y;
        }
}

// The step stays 8 pixels whatever the font's cell: smaller cells leave gaps, larger ones
// overlap and the later cell in row-major order wins.
TEST(DemoRenderScreen, StepsEightPixelsWhateverTheCellSize) {
    for (std::int32_t cell : {4, 6, 12}) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        Font font = MakeFont(cell);
        Screen screen = MakeScreen();
        Image target = MakeTarget(48, 40);
        DemoRenderScreen(target.get(), screen.get(), font.get());
        EXPECT_EQ(IMGGetPixel(target.get(), 24, 16), Colour(65 + 2 * 5 + 3));
        EXPECT_EQ(IMGGetPixel(target.get(), 24 + cell - 1, 16 + cell - 1),
                  cell > 8 ? Colour(65 + 3 * 5 + 4) : Colour(65 + 2 * 5 + 3));
        EXPECT_EQ(IMGGetPixel(target.get(), 24 + 7, 16 + 7),
                  cell > 7 ? Colour(65 + 2 * 5 + 3) : kBackground);
        EXPECT_EQ(IMGGetPixel(target.get(), 47, 39), kBackground);
    }
}

TEST(DemoRenderScreen, AddsPixelsOnlyAndSkipsCellsWithoutGlyph) {
    Font font = MakeFont(8);
    Screen screen = MakeScreen();
    TXTSCRPut(screen.get(), 1, 0, ' ');
    TXTSCRPut(screen.get(), 2, 0, static_cast<std::int8_t>(200));
    TXTSCRPutValue(screen.get(), 3, 0, 256);
    Image target = MakeTarget(40, 32);
    DemoRenderScreen(target.get(), screen.get(), font.get());
    EXPECT_EQ(IMGGetPixel(target.get(), 0, 0), Colour(65));
    for (std::int32_t x = 8; x < 32; ++x) {
        for (std::int32_t y = 0; y < 8; ++y) {
            ASSERT_EQ(IMGGetPixel(target.get(), x, y), kBackground) << x << ", " << y;
        }
    }
    EXPECT_EQ(IMGGetPixel(target.get(), 32, 0), Colour(65 + 4));
}

TEST(DemoRenderScreen, ClipsToTheTarget) {
    Font font = MakeFont(8);
    Screen screen(TXTSCRNew());
    TXTSCRSetSize(screen.get(), 80, 50);
    TXTSCRFill(screen.get(), 'M');
    Image target = MakeTarget(20, 12);
    DemoRenderScreen(target.get(), screen.get(), font.get());
    for (std::int32_t y = 0; y < 12; ++y)
        for (std::int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(IMGGetPixel(target.get(), x, y), Colour('M'));
}

TEST(DemoRenderScreen, MissingPiecesDrawNothing) {
    Screen screen = MakeScreen();
    Image target = MakeTarget(40, 32);
    Image untouched = MakeTarget(40, 32);
    Font fontWithoutImage(FONTNew());
    EXPECT_EQ(StdoutOf([&] {
                  DemoRenderScreen(target.get(), screen.get(), nullptr);
                  DemoRenderScreen(target.get(), screen.get(), fontWithoutImage.get());
                  DemoRenderScreen(target.get(), nullptr, fontWithoutImage.get());
              }),
              "");
    EXPECT_TRUE(SameImage(target.get(), untouched.get()));
}

// The renderer hands rows of cells to the blit in one call each; the pixels must be those of
// FONTDrawChar called cell by cell, whatever the font, the codes and the target.
TEST(DemoRenderScreen, EqualsFontDrawCharCellByCell) {
    struct Case {
        const char* name;
        std::int32_t cellWidth, cellHeight, imageWidth, imageHeight;
        std::int32_t columns, rows, targetWidth, targetHeight;
    };
    const Case cases[] = {
        {"8 x 8 cells filling the target", 8, 8, 128, 128, 10, 4, 80, 32},
        {"target smaller than the screen", 8, 8, 128, 128, 10, 4, 37, 21},
        {"target larger than the screen", 8, 8, 128, 128, 6, 3, 61, 40},
        {"narrow cells leave gaps", 5, 7, 80, 112, 9, 5, 72, 40},
        {"large cells overlap", 11, 9, 176, 144, 7, 4, 64, 40},
        {"strip wrapped at no multiple of the cell", 8, 8, 100, 128, 9, 3, 72, 24},
        {"one-pixel-wide image", 8, 8, 1, 64, 4, 2, 32, 16},
        {"rows wider than one call takes", 8, 8, 128, 128, 300, 2, 2400, 16},
    };
    // Every code a cell may hold: text, tiles, negative and past the font's last cell.
    const std::int32_t codes[] = {65,  32,  0,   1,       10,        126,       127, -1, -128,
                                  128, 255, 256, 1 << 20, INT32_MAX, INT32_MIN, 77,  9};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Font font(FONTNew());
        font->cellWidth = c.cellWidth;
        font->cellHeight = c.cellHeight;
        font->image = IMGNew();
        IMGSetSize(font->image, c.imageWidth, c.imageHeight);
        for (std::int32_t i = 0; i < c.imageWidth * c.imageHeight; ++i)
            font->image->pixels[i] = i % 7 == 0 ? 0u : 0x00100000u + static_cast<std::uint32_t>(i);
        Screen screen(TXTSCRNew());
        TXTSCRSetSize(screen.get(), c.columns, c.rows);
        const std::int32_t cells = c.columns * c.rows;
        for (std::int32_t i = 0; i < cells; ++i)
            screen->cells[i] = codes[(i * 5 + i / c.columns) % std::size(codes)];
        Image rendered = MakeTarget(c.targetWidth, c.targetHeight);
        Image expected = MakeTarget(c.targetWidth, c.targetHeight);
        DemoRenderScreen(rendered.get(), screen.get(), font.get());
        for (std::int32_t i = 0; i < cells; ++i)
            FONTDrawChar(font.get(), screen->cells[i], i % c.columns * 8, i / c.columns * 8,
                         expected.get());
        EXPECT_TRUE(SameImage(rendered.get(), expected.get(), "frame"));
    }
}

// The renderer keeps the cell origins of the font it saw last: one font whose cell size or
// image width changes between renders must still draw what FONTDrawChar draws.
TEST(DemoRenderScreen, FollowsTheFontFromRenderToRender) {
    Font font = MakeFont(8);
    Screen screen = MakeScreen();
    const auto cellByCell = [&](const char* step) {
        SCOPED_TRACE(step);
        Image rendered = MakeTarget(48, 40), expected = MakeTarget(48, 40);
        DemoRenderScreen(rendered.get(), screen.get(), font.get());
        for (std::int32_t i = 0; i < 20; ++i)
            FONTDrawChar(font.get(), screen->cells[i], i % 5 * 8, i / 5 * 8, expected.get());
        EXPECT_TRUE(SameImage(rendered.get(), expected.get()));
    };
    cellByCell("8 x 8 cells");
    font->cellHeight = 6;
    cellByCell("8 x 6 cells");
    font->cellWidth = 7;
    cellByCell("7 x 6 cells");
    IMGSetSize(font->image, 120, 128);
    for (std::int32_t i = 0; i < 120 * 128; ++i)
        font->image->pixels[i] = 0x00100000u + static_cast<std::uint32_t>(i);
    cellByCell("an image 120 pixels wide");
}

// Drawing the screen into the font's own image: each cell reads what earlier cells wrote.
TEST(DemoRenderScreen, IntoTheFontImageItselfKeepsTheCellOrder) {
    Font rendered = MakeFont(8), expected = MakeFont(8);
    Screen screen = MakeScreen();
    DemoRenderScreen(rendered->image, screen.get(), rendered.get());
    for (std::int32_t i = 0; i < 20; ++i)
        FONTDrawChar(expected.get(), screen->cells[i], i % 5 * 8, i / 5 * 8, expected->image);
    EXPECT_TRUE(SameImage(rendered->image, expected->image));
}

// A target record over the font image's array from its fifth row of cells on, where the
// screen's glyphs lie: the lower screen rows read glyphs that the upper ones drew over.
TEST(DemoRenderScreen, IntoPartOfTheFontImageKeepsTheRowOrder) {
    Font rendered = MakeFont(8), expected = MakeFont(8);
    Screen screen = MakeScreen();
    const std::int32_t skipped = kColumns * 8 * 32;  // the font image's first 32 pixel rows
    IMG part{rendered->image->width, 64, rendered->image->pixels + skipped};
    IMG expectedPart{expected->image->width, 64, expected->image->pixels + skipped};
    DemoRenderScreen(&part, screen.get(), rendered.get());
    for (std::int32_t i = 0; i < 20; ++i)
        FONTDrawChar(expected.get(), screen->cells[i], i % 5 * 8, i / 5 * 8, &expectedPart);
    EXPECT_TRUE(SameImage(rendered->image, expected->image));
}

// A missing target is reported by the blit of each cell that reaches it: in a one-column font
// image every code does, save INT32_MAX, whose cell row lies past the 32-bit range.
TEST(DemoRenderScreen, ABadTargetIsReportedByEveryCellThatBlits) {
    Font font = MakeFont(8);
    IMGSetSize(font->image, 8, 64);
    Screen screen = MakeScreen();
    TXTSCRPutValue(screen.get(), 0, 0, 256);
    TXTSCRPutValue(screen.get(), 1, 0, -3);
    TXTSCRPutValue(screen.get(), 2, 0, INT32_MAX);
    std::string perCell;
    for (std::int32_t i = 0; i < 19; ++i) perCell += "IMG error\n";
    EXPECT_EQ(StdoutOf([&] { DemoRenderScreen(nullptr, screen.get(), font.get()); }), perCell);
}

}  // namespace
