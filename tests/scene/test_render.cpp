#include "moire/scene/render.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/text/font.h"
#include "moire/text/txtscr.h"
#include "tests/support/capture.h"
#include "tests/support/owners.h"
#include "tests/support/picture.h"

namespace {

using Font = FontPtr;

using Image = moire::IMGOwner;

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

TEST(SceneRenderScreen, DrawsEveryCellRowMajorAtEightPixelSteps) {
    Font font = MakeFont(8);
    Screen screen = MakeScreen();
    Image target = MakeTarget(40, 32);
    SCENERenderScreen(target.get(), screen.get(), font.get());
    EXPECT_EQ(IMGGetPixel(target.get(), 24, 16), Colour(65 + 2 * 5 + 3));
    for (std::int32_t y = 0; y < 32; ++y)
        for (std::int32_t x = 0; x < 40; ++x) {
            ASSERT_EQ(IMGGetPixel(target.get(), x, y), Colour(65 + y / 8 * 5 + x / 8))
                << x << ", " << y;
        }
}

// The step stays 8 pixels whatever the font's cell: smaller cells leave gaps, larger ones
// overlap and the later cell in row-major order wins.
TEST(SceneRenderScreen, StepsEightPixelsWhateverTheCellSize) {
    for (std::int32_t cell : {4, 6, 12}) {
        SCOPED_TRACE("cell " + std::to_string(cell));
        Font font = MakeFont(cell);
        Screen screen = MakeScreen();
        Image target = MakeTarget(48, 40);
        SCENERenderScreen(target.get(), screen.get(), font.get());
        EXPECT_EQ(IMGGetPixel(target.get(), 24, 16), Colour(65 + 2 * 5 + 3));
        EXPECT_EQ(IMGGetPixel(target.get(), 24 + cell - 1, 16 + cell - 1),
                  cell > 8 ? Colour(65 + 3 * 5 + 4) : Colour(65 + 2 * 5 + 3));
        EXPECT_EQ(IMGGetPixel(target.get(), 24 + 7, 16 + 7),
                  cell > 7 ? Colour(65 + 2 * 5 + 3) : kBackground);
        EXPECT_EQ(IMGGetPixel(target.get(), 47, 39), kBackground);
    }
}

TEST(SceneRenderScreen, AddsPixelsOnlyAndSkipsCellsWithoutGlyph) {
    Font font = MakeFont(8);
    Screen screen = MakeScreen();
    TXTSCRPut(screen.get(), 1, 0, ' ');
    TXTSCRPut(screen.get(), 2, 0, static_cast<std::int8_t>(200));
    TXTSCRPutValue(screen.get(), 3, 0, 256);
    Image target = MakeTarget(40, 32);
    SCENERenderScreen(target.get(), screen.get(), font.get());
    EXPECT_EQ(IMGGetPixel(target.get(), 0, 0), Colour(65));
    for (std::int32_t x = 8; x < 32; ++x) {
        for (std::int32_t y = 0; y < 8; ++y) {
            ASSERT_EQ(IMGGetPixel(target.get(), x, y), kBackground) << x << ", " << y;
        }
    }
    EXPECT_EQ(IMGGetPixel(target.get(), 32, 0), Colour(65 + 4));
}

TEST(SceneRenderScreen, ClipsToTheTarget) {
    Font font = MakeFont(8);
    Screen screen(TXTSCRNew());
    TXTSCRSetSize(screen.get(), 80, 50);
    TXTSCRFill(screen.get(), 'M');
    Image target = MakeTarget(20, 12);
    SCENERenderScreen(target.get(), screen.get(), font.get());
    for (std::int32_t y = 0; y < 12; ++y)
        for (std::int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(IMGGetPixel(target.get(), x, y), Colour('M'));
}

TEST(SceneRenderScreen, MissingPiecesDrawNothing) {
    Screen screen = MakeScreen();
    Image target = MakeTarget(40, 32);
    Image untouched = MakeTarget(40, 32);
    Font fontWithoutImage(FONTNew());
    EXPECT_EQ(StdoutOf([&] {
                  SCENERenderScreen(target.get(), screen.get(), nullptr);
                  SCENERenderScreen(target.get(), screen.get(), fontWithoutImage.get());
                  SCENERenderScreen(target.get(), nullptr, fontWithoutImage.get());
              }),
              "");
    EXPECT_TRUE(SameImage(target.get(), untouched.get()));
}

// The renderer hands rows of cells to the blit in one call each; the pixels must be those of
// FONTDrawChar called cell by cell, whatever the font, the codes and the target.
TEST(SceneRenderScreen, EqualsFontDrawCharCellByCell) {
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
        SCENERenderScreen(rendered.get(), screen.get(), font.get());
        for (std::int32_t i = 0; i < cells; ++i)
            FONTDrawChar(font.get(), screen->cells[i], i % c.columns * 8, i / c.columns * 8,
                         expected.get());
        EXPECT_TRUE(SameImage(rendered.get(), expected.get(), "frame"));
    }
}

// The renderer keeps the cell origins of the font it saw last: one font whose cell size or
// image width changes between renders must still draw what FONTDrawChar draws.
TEST(SceneRenderScreen, FollowsTheFontFromRenderToRender) {
    Font font = MakeFont(8);
    Screen screen = MakeScreen();
    const auto cellByCell = [&](const char* step) {
        SCOPED_TRACE(step);
        Image rendered = MakeTarget(48, 40), expected = MakeTarget(48, 40);
        SCENERenderScreen(rendered.get(), screen.get(), font.get());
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
TEST(SceneRenderScreen, IntoTheFontImageItselfKeepsTheCellOrder) {
    Font rendered = MakeFont(8), expected = MakeFont(8);
    Screen screen = MakeScreen();
    SCENERenderScreen(rendered->image, screen.get(), rendered.get());
    for (std::int32_t i = 0; i < 20; ++i)
        FONTDrawChar(expected.get(), screen->cells[i], i % 5 * 8, i / 5 * 8, expected->image);
    EXPECT_TRUE(SameImage(rendered->image, expected->image));
}

// A target record over the font image's array from its fifth row of cells on, where the
// screen's glyphs lie: the lower screen rows read glyphs that the upper ones drew over.
TEST(SceneRenderScreen, IntoPartOfTheFontImageKeepsTheRowOrder) {
    Font rendered = MakeFont(8), expected = MakeFont(8);
    Screen screen = MakeScreen();
    const std::int32_t skipped = kColumns * 8 * 32;  // the font image's first 32 pixel rows
    IMG part{rendered->image->width, 64, rendered->image->pixels + skipped};
    IMG expectedPart{expected->image->width, 64, expected->image->pixels + skipped};
    SCENERenderScreen(&part, screen.get(), rendered.get());
    for (std::int32_t i = 0; i < 20; ++i)
        FONTDrawChar(expected.get(), screen->cells[i], i % 5 * 8, i / 5 * 8, &expectedPart);
    EXPECT_TRUE(SameImage(rendered->image, expected->image));
}

// A missing target is reported by the blit of each cell that reaches it: in a one-column font
// image every code does, save INT32_MAX, whose cell row lies past the 32-bit range.
TEST(SceneRenderScreen, ABadTargetIsReportedByEveryCellThatBlits) {
    Font font = MakeFont(8);
    IMGSetSize(font->image, 8, 64);
    Screen screen = MakeScreen();
    TXTSCRPutValue(screen.get(), 0, 0, 256);
    TXTSCRPutValue(screen.get(), 1, 0, -3);
    TXTSCRPutValue(screen.get(), 2, 0, INT32_MAX);
    std::string perCell;
    for (std::int32_t i = 0; i < 19; ++i) perCell += "IMG error\n";
    EXPECT_EQ(StdoutOf([&] { SCENERenderScreen(nullptr, screen.get(), font.get()); }), perCell);
}

// What the fused clear-and-render is checked on: a font, a screen and a target, built afresh
// for each of the two renders so that neither sees the other's pixels.
struct ClearedCase {
    const char* name;
    Font font;
    Screen screen;
    Image target;  // owned target, or null when `shared` is the target
    IMG shared{};  // a record pointing into the font image's pixels
    bool useShared = false;
    bool nullTarget = false;

    IMG* Target() { return nullTarget ? nullptr : useShared ? &shared : target.get(); }
};

// A font whose every pixel but a few is lit and differs from its neighbours, so that any
// misplaced or missing copy shows.
Font PatternFont(std::int32_t cellWidth, std::int32_t cellHeight, std::int32_t imageWidth,
                 std::int32_t imageHeight) {
    Font font(FONTNew());
    font->cellWidth = cellWidth;
    font->cellHeight = cellHeight;
    font->image = IMGNew();
    IMGSetSize(font->image, imageWidth, imageHeight);
    for (std::int32_t y = 0; y < imageHeight; ++y)
        for (std::int32_t x = 0; x < imageWidth; ++x)
            IMGPutPixel(font->image, x, y, (x * 7 + y * 13) % 29 == 0 ? 0 : 0x10000 + y * 977 + x);
    return font;
}

Font RealFont() {
    Font font(FONTNew());
    font->cellWidth = 8;
    font->cellHeight = 8;
    font->image = IMGLoadPNM(MOIRE_SOURCE_DIR "/data/font8x8.ppm");
    return font;
}

// A screen of mixed codes drawn from `codes`, in an order without short repeats.
Screen MixedScreen(std::int32_t width, std::int32_t height, std::vector<std::int32_t> codes) {
    Screen screen(TXTSCRNew());
    TXTSCRSetSize(screen.get(), width, height);
    std::uint32_t state = 12345;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            TXTSCRPutValue(screen.get(), x, y, codes[(state >> 8) % codes.size()]);
        }
    return screen;
}

std::vector<std::int32_t> Printable() {
    std::vector<std::int32_t> codes;
    for (std::int32_t c = 32; c < 127; ++c) codes.push_back(c);
    return codes;
}

// Every code 0 … 127 and codes without a cell in the image: negative, 128 and up, the extremes.
std::vector<std::int32_t> AllSorts() {
    std::vector<std::int32_t> codes;
    for (std::int32_t c = 0; c < 128; ++c) codes.push_back(c);
    for (std::int32_t c :
         {-1, -3, -8, -9, -127, -128, 128, 200, 255, 256, 1000, 1 << 20,
          std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()})
        codes.push_back(c);
    return codes;
}

// A target full of non-black pixels, so that a pixel the clear misses shows.
Image DirtyTarget(std::int32_t width, std::int32_t height) {
    Image image(IMGNew());
    IMGSetSize(image.get(), width, height);
    for (std::int32_t i = 0; i < width * height; ++i) image->pixels[i] = 0xABC000u + i;
    return image;
}

ClearedCase MakeClearedCase(int which) {
    switch (which) {
        case 0:
            return {"real font, demo screen", RealFont(), MixedScreen(80, 50, Printable()),
                    DirtyTarget(640, 400)};
        case 1:
            return {"real font, every sort of code", RealFont(), MixedScreen(80, 50, AllSorts()),
                    DirtyTarget(640, 400)};
        case 2:
            return {"screen larger than the target", RealFont(), MixedScreen(101, 63, AllSorts()),
                    DirtyTarget(640, 400)};
        case 3:
            return {"screen smaller than the target", PatternFont(8, 8, 128, 64),
                    MixedScreen(5, 4, AllSorts()), DirtyTarget(41, 37)};
        case 4:
            return {"target sizes no multiple of a cell or a vector", PatternFont(8, 8, 128, 64),
                    MixedScreen(80, 50, AllSorts()), DirtyTarget(637, 397)};
        case 5:
            return {"image width no multiple of the cell: cells cut by the image edge",
                    PatternFont(8, 8, 100, 63), MixedScreen(30, 20, AllSorts()),
                    DirtyTarget(243, 157)};
        case 6:
            return {"image narrower than a cell", PatternFont(8, 8, 5, 300),
                    MixedScreen(12, 9, AllSorts()), DirtyTarget(96, 70)};
        case 7:
            return {"small cells", PatternFont(6, 6, 96, 48), MixedScreen(20, 12, AllSorts()),
                    DirtyTarget(160, 96)};
        case 8:
            return {"large cells", PatternFont(12, 12, 192, 96), MixedScreen(20, 12, AllSorts()),
                    DirtyTarget(165, 99)};
        case 9:
            return {"negative cells", PatternFont(-3, -5, 96, 48), MixedScreen(20, 12, AllSorts()),
                    DirtyTarget(160, 96)};
        case 10:
            return {"zero cells", PatternFont(0, 8, 96, 48), MixedScreen(20, 12, AllSorts()),
                    DirtyTarget(160, 96)};
        case 11: {
            Font font(FONTNew());
            font->cellWidth = 8;
            font->cellHeight = 8;
            return {"font without image", std::move(font), MixedScreen(10, 5, Printable()),
                    DirtyTarget(80, 40)};
        }
        case 12:
            return {"no font", nullptr, MixedScreen(10, 5, Printable()), DirtyTarget(80, 40)};
        case 13:
            return {"no screen", RealFont(), nullptr, DirtyTarget(80, 40)};
        case 14: {
            Screen screen(TXTSCRNew());
            TXTSCRSetSize(screen.get(), 0, 0);
            return {"empty screen", RealFont(), std::move(screen), DirtyTarget(80, 40)};
        }
        case 15: {
            ClearedCase c{"no target", RealFont(), MixedScreen(10, 5, Printable()), nullptr};
            c.nullTarget = true;
            return c;
        }
        case 16: {
            // The target is the lower half of the font image itself: what is drawn is read again.
            ClearedCase c{"target sharing the font's pixels", PatternFont(8, 8, 128, 128),
                          MixedScreen(16, 8, AllSorts()), nullptr};
            c.shared = IMG{128, 64, c.font->image->pixels + 128 * 40};
            c.useShared = true;
            return c;
        }
        default:
            return {nullptr, nullptr, nullptr, nullptr};
    }
}

// The one pass must leave exactly what clearing and then rendering leaves, and report the same.
TEST(SceneRenderScreenCleared, EqualsClearThenRender) {
    for (int which = 0;; ++which) {
        ClearedCase expected = MakeClearedCase(which);
        if (expected.name == nullptr) break;
        ClearedCase actual = MakeClearedCase(which);
        SCOPED_TRACE(expected.name);
        ASSERT_TRUE(expected.nullTarget || expected.Target() != nullptr);
        const std::string expectedReport = StdoutOf([&] {
            IMGClear(expected.Target());
            SCENERenderScreen(expected.Target(), expected.screen.get(), expected.font.get());
        });
        const std::string actualReport = StdoutOf([&] {
            SCENERenderScreenCleared(actual.Target(), actual.screen.get(), actual.font.get());
        });
        EXPECT_EQ(actualReport, expectedReport);
        if (!expected.nullTarget) {
            EXPECT_TRUE(SameImage(actual.Target(), expected.Target()));
        }
        if (expected.font && expected.font->image) {
            EXPECT_TRUE(SameImage(actual.font->image, expected.font->image));
        }
    }
}

// A frame rendered again with other text keeps nothing of the last one.
TEST(SceneRenderScreenCleared, LeavesNothingOfTheLastFrame) {
    Font font = RealFont();
    Image expected = DirtyTarget(640, 400), actual = DirtyTarget(640, 400);
    Screen first = MixedScreen(80, 50, AllSorts()), second = MixedScreen(70, 40, Printable());
    SCENERenderScreenCleared(actual.get(), first.get(), font.get());
    SCENERenderScreenCleared(actual.get(), second.get(), font.get());
    IMGClear(expected.get());
    SCENERenderScreen(expected.get(), second.get(), font.get());
    EXPECT_TRUE(SameImage(actual.get(), expected.get()));
}

}  // namespace
