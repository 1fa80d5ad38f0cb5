// The moiré scene on its own, without a display: set-up, the composed text screen against a
// model built straight from the motion tables, the logo's path, the palettes and the stacking.
#include "moire/scene/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/scene/motion_internal.h"
#include "moire/scene/render.h"
#include "moire/text/txtscr.h"
#include "moire/util/budget.h"
#include "tests/support/capture.h"
#include "tests/support/owners.h"
#include "tests/support/picture.h"

using namespace moire::motion;
using namespace moire::scene;

namespace {

constexpr std::int32_t kColumns = 80, kRows = 50;

using ScenePtr = std::unique_ptr<SCENE, moire::FreeAt<SCENEFree>>;

ScenePtr MakeScene(std::int32_t paletteValue = 0) {
    ScenePtr scene(SCENENew());
    if (!scene || !SCENEMakeFont(scene.get(), MOIRE_SOURCE_DIR "/data/font8x8.ppm") ||
        !SCENEBuild(scene.get())) {
        return nullptr;
    }
    SCENESetPalette(scene.get(), paletteValue);
    SCENEBeginPass(scene.get());
    return scene;
}

// Composes frame n (n advances, then the picture the demo would show).
void ComposeFrame(SCENE* scene, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) SCENEAdvance(scene);
    SCENECompose(scene);
}

std::int32_t Value(MotionTable table, std::int64_t frame) {
    return table.values[frame % table.count];
}

std::int32_t FloorDiv(std::int32_t a, std::int32_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// What frame n must show below the scroller, worked out from the tables alone: spaces, then
// each layer's board in order 1, 2, 3 (a cell belongs to a layer's squares when the floored
// square indices of its column and row add up to an odd number), then the opaque logo.
std::vector<std::int32_t> ModelFrame(std::int64_t n, std::int8_t firstCode) {
    std::vector<std::int32_t> m(kColumns * kRows, ' ');
    for (int layer = 0; layer < 3; ++layer) {
        const std::int32_t x = Value(kLayerPaths[layer][0], n), y = Value(kLayerPaths[layer][1], n);
        const std::int32_t s = Value(kLayerPaths[layer][2], n);
        for (std::int32_t r = 0; r < kRows; ++r)
            for (std::int32_t c = 0; c < kColumns; ++c)
                if ((FloorDiv(c - x, s) + FloorDiv(r - y, s)) % 2 != 0)
                    m[r * kColumns + c] = firstCode + layer;
    }
    const std::int32_t left = 30 + Value(kLogoX, n);
    const std::int32_t top = 22 + Value(kLogoY, n);
    for (std::int32_t r = 0; r < kLogoHeight; ++r)
        for (std::int32_t c = 0; c < kLogoWidth; ++c)
            m[(top + r) * kColumns + left + c] = kLogo[r * (kLogoWidth + 1) + c];
    return m;
}

bool IsScrollerInk(std::int32_t code) {
    return code == '#' || code == '"' || code == '@';
}

TEST(Scene, SetUpSizesTheScreenAndBindsTheScrollerAndTheLayers) {
    ScenePtr scene = MakeScene();
    ASSERT_TRUE(scene);
    ASSERT_NE(scene->font, nullptr);
    EXPECT_EQ(scene->font->cellWidth, 8);
    EXPECT_EQ(scene->font->cellHeight, 8);
    EXPECT_NE(scene->font->image, nullptr);

    ASSERT_NE(scene->screen, nullptr);
    EXPECT_EQ(scene->screen->width, 80);
    EXPECT_EQ(scene->screen->height, 50);
    EXPECT_EQ(TXTSCRCurrent(), scene->screen);

    ASSERT_NE(scene->scroller, nullptr);
    EXPECT_EQ(scene->scroller->y, 37);
    EXPECT_EQ(scene->scroller->screen, scene->screen);
    const SEQ* text = scene->scroller->text;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->data, static_cast<const void*>(kScrollText));
    EXPECT_EQ(text->elemSize, 1);
    EXPECT_EQ(text->count, 1167);
    EXPECT_EQ(text->step, 1);

    for (int layer = 0; layer < 3; ++layer) {
        SCOPED_TRACE(layer + 1);
        const CHECKER* checker = scene->layers[layer];
        ASSERT_NE(checker, nullptr);
        EXPECT_EQ(checker->screen, scene->screen);
        const SEQ* seqs[3] = {checker->xSeq, checker->ySeq, checker->sizeSeq};
        for (int which = 0; which < 3; ++which) {
            ASSERT_NE(seqs[which], nullptr);
            EXPECT_EQ(seqs[which], scene->layerSeqs[layer][which]);
            EXPECT_EQ(seqs[which]->data,
                      static_cast<const void*>(kLayerPaths[layer][which].values));
            EXPECT_EQ(seqs[which]->count, kLayerPaths[layer][which].count);
            EXPECT_EQ(seqs[which]->elemSize, 4);
            EXPECT_EQ(seqs[which]->step, 1);
            EXPECT_EQ(seqs[which]->pos, 0);
        }
    }
    EXPECT_EQ(scene->logoXIndex, 0);
    EXPECT_EQ(scene->logoYIndex, 0);
    EXPECT_EQ(scene->baseColumn, 30);
    EXPECT_EQ(scene->baseRow, 22);
}

TEST(Scene, TheLogoIsSevenFramedLinesOf21) {
    const std::string logo = kLogo;
    ASSERT_EQ(logo.size(), 7u * 22u - 1u);
    EXPECT_EQ(logo.substr(0, 21), std::string(21, '|'));
    EXPECT_EQ(logo.substr(6 * 22, 21), std::string(21, '|'));
    EXPECT_EQ(logo.substr(22, 21), "| OOO RRR  V V  AA  |");
}

TEST(Scene, EachGeneratorValueGivesItsPalette) {
    struct Case {
        std::int32_t value;
        std::int8_t codes[3];
    };
    const Case cases[] = {{0, {0, 1, 2}},          {1, {4, 5, 6}},          {2, {8, 9, 10}},
                          {3, {0, 1, 2}},          {1000, {4, 5, 6}},       {32767, {4, 5, 6}},
                          {2147483647, {4, 5, 6}}, {2147483646, {0, 1, 2}}, {-1, {8, 9, 10}}};
    ScenePtr scene = MakeScene();
    ASSERT_TRUE(scene);
    for (const Case& c : cases) {
        SCENESetPalette(scene.get(), c.value);
        for (int layer = 0; layer < 3; ++layer)
            EXPECT_EQ(scene->layers[layer]->code, c.codes[layer]) << c.value << " layer " << layer;
    }
}

// Frame 0 shows every table at element 0; later frames step every table once per frame. The
// scroller's text opens with 40 spaces, so it shows nothing until frame 240 − 80 = 160; from
// then on its ink is allowed in its band only.
TEST(Scene, ComposedFramesMatchTheModelOfTablesLayersAndLogo) {
    const std::int32_t frames[] = {0, 1, 14, 29, 43, 57, 58, 159, 500, 2964, 9301};
    for (std::int32_t palette = 0; palette < 3; ++palette) {
        ScenePtr scene = MakeScene(palette);
        ASSERT_TRUE(scene);
        std::int32_t done = 0;
        for (std::int32_t frame : frames) {
            SCOPED_TRACE(testing::Message() << "palette " << palette << " frame " << frame);
            ComposeFrame(scene.get(), frame - done);
            done = frame;
            const std::vector<std::int32_t> model =
                ModelFrame(frame, static_cast<std::int8_t>(palette * 4));
            int inkSeen = 0;
            for (std::int32_t r = 0; r < kRows; ++r)
                for (std::int32_t c = 0; c < kColumns; ++c) {
                    const std::int32_t got = Cell(scene->screen, c, r);
                    const std::int32_t want = model[r * kColumns + c];
                    const bool band = r >= 37 && r < 43;
                    if (band && frame >= 160 && IsScrollerInk(got) && got != want) {
                        ++inkSeen;
                        continue;
                    }
                    ASSERT_EQ(got, want) << "cell " << c << ", " << r;
                }
            if (frame < 160) {
                EXPECT_EQ(inkSeen, 0);
            } else if (frame == 500) {
                EXPECT_GT(inkSeen, 0) << "the text is on screen by now";
            }
        }
    }
}

// The stacking in plain cases: where the squares of all three layers lie, layer 3 shows;
// where only layers 1 and 2 lie, layer 2; and nothing of a layer shows through the logo.
TEST(Scene, LaterLayersCoverEarlierOnesAndTheLogoCoversAll) {
    ScenePtr scene = MakeScene(1);
    ASSERT_TRUE(scene);
    SCENECompose(scene.get());
    // Frame 0: every offset is 0, so the board of squares of side s covers (c, r) exactly
    // when ⌊c/s⌋ + ⌊r/s⌋ is odd; palette 1 gives layers 1, 2, 3 the codes 4, 5, 6.
    auto odd = [](std::int32_t c, std::int32_t r, std::int32_t s) { return (c / s + r / s) % 2; };
    int all = 0, twoOnly = 0;
    for (std::int32_t r = 0; r < kRows; ++r)
        for (std::int32_t c = 0; c < kColumns; ++c) {
            const bool logo = c >= 50 && c < 71 && r >= 22 && r < 29;
            if (logo) {
                EXPECT_EQ(Cell(scene->screen, c, r), kLogo[(r - 22) * 22 + (c - 50)]);
                continue;
            }
            if (odd(c, r, 4) && odd(c, r, 12) && odd(c, r, 36)) {
                ++all;
                EXPECT_EQ(Cell(scene->screen, c, r), 6) << c << ", " << r;
            } else if (odd(c, r, 4) && odd(c, r, 12)) {
                ++twoOnly;
                EXPECT_EQ(Cell(scene->screen, c, r), 5) << c << ", " << r;
            }
        }
    EXPECT_GT(all, 0);
    EXPECT_GT(twoOnly, 0);
}

TEST(Scene, TheLogoGoesClockwiseRoundItsPathEvery58Frames) {
    struct Case {
        std::int32_t frame, column, row;
    };
    const Case cases[] = {{0, 50, 22},  {14, 30, 31}, {29, 10, 22},  {43, 30, 13},
                          {58, 50, 22}, {72, 30, 31}, {5800, 50, 22}};
    ScenePtr scene = MakeScene();
    ASSERT_TRUE(scene);
    std::int32_t done = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        ComposeFrame(scene.get(), c.frame - done);
        done = c.frame;
        EXPECT_EQ(SCENELogoColumn(scene.get()), c.column);
        EXPECT_EQ(SCENELogoRow(scene.get()), c.row);
        // The block is there, and the cells just outside it are not logo cells.
        for (std::int32_t r = 0; r < 7; ++r)
            for (std::int32_t col = 0; col < 21; ++col)
                ASSERT_EQ(Cell(scene->screen, c.column + col, c.row + r), kLogo[r * 22 + col]);
        EXPECT_NE(Cell(scene->screen, c.column - 1, c.row), '|');
        EXPECT_NE(Cell(scene->screen, c.column + 21, c.row), '|');
        EXPECT_NE(Cell(scene->screen, c.column, c.row - 1), '|');
    }
}

// Over the whole path the block stays within columns 10 to 70 and rows 13 to 37.
TEST(Scene, TheLogoStaysWhollyOnScreen) {
    ScenePtr scene = MakeScene();
    ASSERT_TRUE(scene);
    std::int32_t minCol = 80, maxCol = 0, minRow = 50, maxRow = 0;
    for (std::int32_t frame = 0; frame < 58; ++frame, SCENEAdvance(scene.get())) {
        minCol = std::min(minCol, SCENELogoColumn(scene.get()));
        maxCol = std::max(maxCol, SCENELogoColumn(scene.get()) + 20);
        minRow = std::min(minRow, SCENELogoRow(scene.get()));
        maxRow = std::max(maxRow, SCENELogoRow(scene.get()) + 6);
    }
    EXPECT_EQ(minCol, 10);
    EXPECT_EQ(maxCol, 70);
    EXPECT_EQ(minRow, 13);
    EXPECT_EQ(maxRow, 37);
}

// With the logo Y value at 9 the logo's bottom row is row 37, the scroller's top row: the
// scroller is drawn after the logo, so its ink covers the logo and its blank glyph cells leave
// the logo showing.
TEST(Scene, TheScrollerCoversTheLogoOnlyWithItsInk) {
    ScenePtr scene = MakeScene();
    ASSERT_TRUE(scene);
    std::vector<std::int32_t> alone(kColumns);
    bool found = false;
    for (std::int32_t frame = 0; frame < 58 * 200 && !found; ++frame, SCENEAdvance(scene.get())) {
        if (kLogoY.values[scene->logoYIndex] != 9) continue;
        const std::int32_t left = SCENELogoColumn(scene.get());
        ASSERT_EQ(SCENELogoRow(scene.get()) + 6, 37);
        // The scroller by itself on a blank screen, then the whole frame.
        TXTSCRFill(scene->screen, ' ');
        SCROLLDraw(scene->scroller);
        int ink = 0;
        for (std::int32_t c = 0; c < kColumns; ++c) {
            alone[c] = Cell(scene->screen, c, 37);
            if (c >= left && c < left + 21 && alone[c] != ' ') ++ink;
        }
        if (ink == 0 || ink == 21) continue;  // want both ink and gaps over the logo
        found = true;
        SCENECompose(scene.get());
        for (std::int32_t c = left; c < left + 21; ++c)
            EXPECT_EQ(Cell(scene->screen, c, 37), alone[c] != ' ' ? alone[c] : '|') << c;
    }
    EXPECT_TRUE(found);
}

// Where everything that moves stands: the logo's two indices, the scroller's position and each
// layer's three sequences.
struct Motion {
    std::int32_t logoX, logoY, scroll;
    std::int32_t layers[3][3];
    bool operator==(const Motion&) const = default;
};

void PrintTo(const Motion& m, std::ostream* os) {
    *os << "logo " << m.logoX << "," << m.logoY << " scroll " << m.scroll << " layers";
    for (const auto& layer : m.layers) *os << " " << layer[0] << "," << layer[1] << "," << layer[2];
}

Motion MotionOf(const SCENE* scene) {
    Motion m{scene->logoXIndex, scene->logoYIndex, scene->scroller->pos, {}};
    for (int i = 0; i < 3; ++i)
        for (int which = 0; which < 3; ++which)
            m.layers[i][which] = scene->layerSeqs[i][which]->pos;
    return m;
}

void SetMotion(SCENE* scene, const Motion& m) {
    scene->logoXIndex = m.logoX;
    scene->logoYIndex = m.logoY;
    scene->scroller->pos = m.scroll;
    for (int i = 0; i < 3; ++i)
        for (int which = 0; which < 3; ++which)
            scene->layerSeqs[i][which]->pos = m.layers[i][which];
}

// Frame n by the tables alone: every table at element n mod its count, the scroller n columns on
// as its 32-bit position wraps.
Motion ModelMotion(std::int64_t n) {
    Motion m{static_cast<std::int32_t>(n % kLogoX.count),
             static_cast<std::int32_t>(n % kLogoY.count),
             static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(n))),
             {}};
    for (int i = 0; i < 3; ++i)
        for (int which = 0; which < 3; ++which)
            m.layers[i][which] = static_cast<std::int32_t>(n % kLayerPaths[i][which].count);
    return m;
}

// The frames worth seeking to: each table's wrap (one before, at and after its count), the
// scroll text's (1167 glyphs of 6 columns), where pairs and all of the tables come round
// together, the scroller's position passing the 32-bit limit, the last frame moire-shot takes,
// the far end of the range, and some drawn at random (a fixed seed, so a failure repeats).
std::vector<std::int64_t> FramesToSeek() {
    std::vector<std::int64_t> frames;
    auto around = [&](std::int64_t n) {
        for (std::int64_t f : {n - 1, n, n + 1}) frames.push_back(f);
    };
    for (std::int64_t count : {12, 58, 76, 78, 124, 150, 178, 7002}) around(count);
    // 78 × 76 and 150 × 124 over their common factors; 178 × 78 likewise; every table at once.
    const std::int64_t together[] = {2964, 9300, 6942, 5928815100, 5928815100 * 2};
    for (std::int64_t n : together) around(n);
    around(std::int64_t{INT32_MAX});
    around(std::int64_t{1} << 32);
    frames.push_back(INT64_MAX - 1);
    std::mt19937_64 random(30);
    for (int i = 0; i < 12; ++i) frames.push_back(static_cast<std::int64_t>(random() >> 1));
    for (int i = 0; i < 12; ++i) frames.push_back(static_cast<std::int64_t>(random() % 400000));
    std::sort(frames.begin(), frames.end());
    return frames;
}

// Seeking frame n lands where n advances do: every frame up to well past the longest wrap
// stepped and sought, the table's frames up to 400000 against one run of advances, and every
// frame against the tables' own arithmetic; past any run's reach, advances after a seek end
// where a seek to the later frame ends, and so does a seek split in two.
TEST(SceneSeek, LandsWhereTheAdvancesDo) {
    ScenePtr stepped = MakeScene(), sought = MakeScene();
    ASSERT_TRUE(stepped);
    ASSERT_TRUE(sought);
    const Motion start = MotionOf(stepped.get());
    ASSERT_EQ(start, ModelMotion(0));

    constexpr std::int64_t kDense = 12000;
    for (std::int64_t n = 0; n <= kDense; ++n, SCENEAdvance(stepped.get())) {
        SetMotion(sought.get(), start);
        SCENESeek(sought.get(), n);
        ASSERT_EQ(MotionOf(sought.get()), MotionOf(stepped.get())) << "frame " << n;
    }

    constexpr std::int64_t kStepped = 400000;
    std::int64_t done = kDense + 1;
    for (std::int64_t frame : FramesToSeek()) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        SetMotion(sought.get(), start);
        SCENESeek(sought.get(), frame);
        const Motion at = MotionOf(sought.get());
        EXPECT_EQ(at, ModelMotion(frame));
        if (frame >= done && frame <= kStepped) {
            for (; done < frame; ++done) SCENEAdvance(stepped.get());
            EXPECT_EQ(at, MotionOf(stepped.get()));
            // The same picture too, composed from either.
            SCENECompose(stepped.get());
            const std::vector<std::int32_t> steppedCells = Cells(stepped->screen);
            SCENECompose(sought.get());
            EXPECT_EQ(Cells(sought->screen), steppedCells);
        }
        if (frame > INT64_MAX - 200) continue;
        for (std::int64_t k = 1; k <= 200; ++k) {
            SCENEAdvance(sought.get());
            const Motion advanced = MotionOf(sought.get());
            SetMotion(sought.get(), start);
            SCENESeek(sought.get(), frame + k);
            ASSERT_EQ(advanced, MotionOf(sought.get())) << k << " advances after the seek";
        }
        for (std::int64_t first : {frame / 3, frame / 2, frame - 1}) {
            SetMotion(sought.get(), start);
            SCENESeek(sought.get(), first);
            SCENESeek(sought.get(), frame - first);
            EXPECT_EQ(MotionOf(sought.get()), at) << "sought as " << first << " then the rest";
        }
    }
}

// The logo's indices move as the advances move them also from where no advance leaves them:
// the last element, beyond the table, below 0.
TEST(SceneSeek, LogoIndicesFromAnyStart) {
    ScenePtr stepped = MakeScene(), sought = MakeScene();
    ASSERT_TRUE(stepped);
    ASSERT_TRUE(sought);
    for (std::int32_t from : {-130, -3, -1, 56, 57, 58, 1000}) {
        stepped->logoXIndex = from;
        for (std::int64_t n = 0; n <= 200; ++n, SCENEAdvance(stepped.get())) {
            sought->logoXIndex = from;
            SCENESeek(sought.get(), n);
            ASSERT_EQ(sought->logoXIndex, stepped->logoXIndex) << "from " << from << ", " << n;
        }
    }
}

TEST(SceneSeek, NoFramesOrNoSceneChangeNothing) {
    ScenePtr scene = MakeScene();
    ASSERT_TRUE(scene);
    SCENESeek(scene.get(), 777);
    const Motion at = MotionOf(scene.get());
    for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{INT64_MIN}}) {
        SCENESeek(scene.get(), n);
        EXPECT_EQ(MotionOf(scene.get()), at) << n;
    }
    SCENESeek(nullptr, 5);
}

TEST(Scene, FreeingAPartialOrEmptySceneIsSafe) {
    SCENE* scene = SCENENew();
    ASSERT_NE(scene, nullptr);
    SCENEFree(&scene);
    EXPECT_EQ(scene, nullptr);
    SCENEFree(&scene);
    SCENEFree(nullptr);

    // Steps on a scene that was never built do nothing.
    scene = SCENENew();
    ASSERT_NE(scene, nullptr);
    SCENEBeginPass(scene);
    SCENECompose(scene);
    SCENEAdvance(scene);
    SCENESetPalette(scene, 2);
    SCENEFree(&scene);
}

// Freeing the scene frees its text screen too; effects made afterwards must not find it as
// the current screen. A screen made since stays current.
TEST(Scene, FreeingTheSceneLeavesNoReleasedScreenCurrent) {
    SCENE* scene = MakeScene().release();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(TXTSCRCurrent(), scene->screen);
    SCENEFree(&scene);
    EXPECT_EQ(TXTSCRCurrent(), nullptr);
    EXPECT_EQ(CHECKERNew(), nullptr);

    scene = MakeScene().release();
    ASSERT_NE(scene, nullptr);
    TXTSCR* later = TXTSCRNew();
    ASSERT_NE(later, nullptr);
    SCENEFree(&scene);
    EXPECT_EQ(TXTSCRCurrent(), later);
    TXTSCRFree(&later);
    EXPECT_EQ(later, nullptr);
    EXPECT_EQ(TXTSCRCurrent(), nullptr);
    TXTSCRFree(&later);
    TXTSCRFree(nullptr);
}

// The frame over a run of composed screens, on a frame still holding the last one: the text
// screen drawn through the font onto black, as clearing and then rendering cell by cell gives.
TEST(Scene, RenderedFramesAreTheScreenThroughTheFontOnBlack) {
    ScenePtr scene = MakeScene(2);
    ASSERT_TRUE(scene);
    ASSERT_NE(scene->font->image, nullptr);
    moire::IMGOwner frame(IMGNew()), expected(IMGNew());
    IMGSetSize(frame.get(), 640, 400);
    IMGSetSize(expected.get(), 640, 400);
    for (std::int32_t n = 0; n < 40; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        ComposeFrame(scene.get(), n == 0 ? 0 : 3);
        SCENERender(scene.get(), frame.get());
        IMGClear(expected.get());
        SCENERenderScreen(expected.get(), scene->screen, scene->font);
        ASSERT_TRUE(SameImage(frame.get(), expected.get()));
    }
}

TEST(Scene, AMissingFontImageIsReportedOnceAndLeavesTheFrameBlack) {
    ScenePtr scene(SCENENew());
    ASSERT_TRUE(scene);
    EXPECT_EQ(
        StdoutOf([&] { EXPECT_FALSE(SCENEMakeFont(scene.get(), "/nonexistent/font8x8.ppm")); }),
        "IMG error\n");
    ASSERT_NE(scene->font, nullptr);
    EXPECT_EQ(scene->font->image, nullptr);
    SCENEBuild(scene.get());
    SCENESetPalette(scene.get(), 0);
    SCENEBeginPass(scene.get());
    SCENECompose(scene.get());
    IMG* frame = IMGNew();
    IMGSetSize(frame, 640, 400);
    frame->pixels[0] = 0xFFFFFF;
    EXPECT_EQ(StdoutOf([&] { SCENERender(scene.get(), frame); }), "");
    for (std::int32_t i = 0; i < 640 * 400; ++i) ASSERT_EQ(frame->pixels[i], 0u) << i;
    IMGFree(&frame);
}

// A text screen the pixel budget refuses fails the build, with one report and no reason; what
// was made is released with the scene.
TEST(Scene, AScreenBeyondThePixelBudgetFailsTheBuildWithOneReport) {
    const std::int64_t budget = BUDGETPixels();
    ScenePtr scene(SCENENew());
    ASSERT_TRUE(scene);
    BUDGETSetPixels(80 * 50 - 1);
    EXPECT_EQ(StdoutOf([&] { EXPECT_FALSE(SCENEBuild(scene.get())); }), "IMG error\n");
    BUDGETSetPixels(budget);
    EXPECT_STREQ(IMGLastError(), "");
    ASSERT_NE(scene->screen, nullptr);
    EXPECT_EQ(scene->screen->cells, nullptr);
    EXPECT_EQ(scene->scroller, nullptr);
}

// Whole composed screens against text files in tests/scene/golden/, 50 lines of 80 characters:
// a blank cell is a space, a checker tile its code as a digit (0-9, and ':' for 10), any other
// cell its character. After a deliberate change to the picture, rewrite them with
//   MOIRE_UPDATE_GOLDENS=1 ctest --test-dir build -R SceneGolden
// and read the change in the diff before committing it.
TEST(SceneGolden, ComposedScreensMatchTheirTextFiles) {
    struct Case {
        std::int32_t frame, palette;
        const char* file;
    };
    // Each frame is sought, not stepped to; the files were written by stepping frame by frame.
    // clang-format off
    const Case cases[] = {
        {0,          0, "frame-0000-palette-0.txt"},        // every motion at its first element
        {593,        1, "frame-0593-palette-1.txt"},        // logo at its lowest, its last row in the scroller's
        {5000,       2, "frame-5000-palette-2.txt"},        // the scroller far into its text
        {2147483647, 1, "frame-2147483647-palette-1.txt"},  // the last frame moire-shot takes
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScenePtr scene = MakeScene(c.palette);
        ASSERT_TRUE(scene);
        SCENESeek(scene.get(), c.frame);
        SCENECompose(scene.get());
        EXPECT_TRUE(MatchesGolden(Picture(scene->screen, ' '),
                                  MOIRE_SOURCE_DIR "/tests/scene/golden/" + std::string(c.file)));
    }
}

}  // namespace
