// The font image the demo ships and reads at start: its layout, the cells the scene draws
// with (the checker tiles, the blank, the printable characters) and that it is exactly what
// tools/make_font.py makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "tests/support/system.h"

namespace {

constexpr std::int32_t kCell = 8;
constexpr std::int32_t kWidth = 128;
constexpr std::int32_t kFirstPrintable = 33;
constexpr std::int32_t kLastPrintable = 126;
constexpr std::int32_t kPaletteFirstCodes[] = {0, 4, 8};
constexpr std::int32_t kLayersPerPalette = 3;

const std::string kSourceDir = MOIRE_SOURCE_DIR;
const std::string kFontPath = kSourceDir + "/data/font8x8.ppm";

using ImagePtr = moire::IMGOwner;

using Cell = std::array<std::uint32_t, kCell * kCell>;

bool IsTileCode(std::int32_t code) {
    return std::any_of(
        std::begin(kPaletteFirstCodes), std::end(kPaletteFirstCodes),
        [code](std::int32_t first) { return code >= first && code < first + kLayersPerPalette; });
}

std::int32_t InkCount(const Cell& cell) {
    return static_cast<std::int32_t>(
        std::count_if(cell.begin(), cell.end(), [](std::uint32_t p) { return p != 0; }));
}

// Sum of the three channels over the cell: a plain measure of how bright a tile looks.
std::int64_t Brightness(const Cell& cell) {
    std::int64_t sum = 0;
    for (std::uint32_t p : cell) sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return sum;
}

class FontImage : public ::testing::Test {
  protected:
    void SetUp() override {
        image_.reset(IMGLoadPNM(kFontPath.c_str()));
        ASSERT_NE(image_, nullptr) << kFontPath;
        ASSERT_NE(image_->pixels, nullptr);
    }

    std::int32_t Codes() const { return (image_->width / kCell) * (image_->height / kCell); }

    // The cell of a code, found the way the font finds it: a strip of cells wrapped at the
    // image width.
    Cell CellOf(std::int32_t code) const {
        const std::int32_t t = code * kCell;
        const std::int32_t sx = t % image_->width;
        const std::int32_t sy = (t / image_->width) * kCell;
        Cell cell{};
        for (std::int32_t y = 0; y < kCell; ++y)
            for (std::int32_t x = 0; x < kCell; ++x)
                cell[y * kCell + x] = IMGGetPixel(image_.get(), sx + x, sy + y);
        return cell;
    }

    ImagePtr image_;
};

TEST_F(FontImage, IsACompleteRawPixmapGridOfEightByEightCells) {
    std::ifstream file(kFontPath, std::ios::binary);
    std::string magic(2, '\0');
    ASSERT_TRUE(file.read(magic.data(), 2));
    EXPECT_EQ(magic, "P6");

    EXPECT_EQ(image_->width, kWidth);
    EXPECT_TRUE(image_->height == 64 || image_->height == 128) << image_->height;
    // A raster cut short reads as 0xFFFFFFFF past its end; a whole one stays within 24 bits.
    const std::int32_t count = image_->width * image_->height;
    const auto* first = image_->pixels;
    EXPECT_TRUE(std::all_of(first, first + count, [](std::uint32_t p) { return p <= 0xFFFFFF; }));
}

TEST_F(FontImage, SpaceAndEveryUnusedCodeAreBlack) {
    for (std::int32_t code = 0; code < Codes(); ++code) {
        if (IsTileCode(code) || (code >= kFirstPrintable && code <= kLastPrintable)) continue;
        EXPECT_EQ(InkCount(CellOf(code)), 0) << "code " << code;
    }
}

TEST_F(FontImage, PrintablesAreInkedInOneLightColour) {
    std::set<std::uint32_t> colours;
    for (std::int32_t code = kFirstPrintable; code <= kLastPrintable; ++code) {
        const Cell cell = CellOf(code);
        EXPECT_GT(InkCount(cell), 0) << "code " << code;
        for (std::uint32_t p : cell)
            if (p != 0) colours.insert(p);
    }
    ASSERT_EQ(colours.size(), 1u);
    const std::uint32_t ink = *colours.begin();
    for (std::int32_t shift : {16, 8, 0})
        EXPECT_GE((ink >> shift) & 0xFF, 0xC0u) << std::hex << ink;
}

// The scene builds its logo frame from '|' and its big letters from '#', so those two must
// tile: '|' into an unbroken vertical edge, '#' into a dense block of ink.
TEST_F(FontImage, FrameBarAndInkBlockTile) {
    const Cell bar = CellOf('|');
    bool unbrokenColumn = false;
    for (std::int32_t x = 0; x < kCell; ++x) {
        bool inkedInEveryRow = true;
        for (std::int32_t y = 0; y < kCell; ++y) inkedInEveryRow &= bar[y * kCell + x] != 0;
        unbrokenColumn |= inkedInEveryRow;
    }
    EXPECT_TRUE(unbrokenColumn);

    EXPECT_GE(InkCount(CellOf('#')), kCell * kCell / 2);
}

TEST_F(FontImage, CheckerTilesAreFilledDistinctAndBrightenTowardTheFront) {
    std::vector<Cell> tiles;
    const Cell letter = CellOf('A');
    const std::uint32_t textInk =
        *std::find_if(letter.begin(), letter.end(), [](std::uint32_t p) { return p != 0; });
    for (std::int32_t first : kPaletteFirstCodes) {
        for (std::int32_t layer = 0; layer < kLayersPerPalette; ++layer) {
            const Cell tile = CellOf(first + layer);
            EXPECT_GT(InkCount(tile), 0) << "code " << first + layer;
            EXPECT_EQ(std::count(tile.begin(), tile.end(), textInk), 0)
                << "code " << first + layer << " uses the text colour";
            for (const Cell& earlier : tiles)
                EXPECT_NE(tile, earlier) << "code " << first + layer << " repeats a tile";
            tiles.push_back(tile);
        }
        // Later layers are drawn over earlier ones; brighter in front reads as nearer.
        EXPECT_LT(Brightness(CellOf(first)), Brightness(CellOf(first + 1))) << "palette " << first;
        EXPECT_LT(Brightness(CellOf(first + 1)), Brightness(CellOf(first + 2)))
            << "palette " << first;
    }
}

// The image is generated once and committed; this catches an edit to the script that was not
// followed by a new image, or an image edited by hand.
TEST(FontImageSource, MatchesWhatTheScriptMakes) {
    if (!HasPosixShell()) GTEST_SKIP() << "runs the font script with python3 through a POSIX shell";
    if (std::system("python3 -c '' > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const std::string command =
        "python3 '" + kSourceDir + "/tools/make_font.py' --check '" + kFontPath + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
