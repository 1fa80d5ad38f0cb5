#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "moire/fx/ascfont.h"
#include "moire/fx/scroll.h"
#include "moire/fx/seq.h"
#include "tests/support/owners.h"
#include "tests/support/picture.h"

namespace {

constexpr std::string_view kDefaultText = "A scroll's default text. ";
constexpr std::int32_t kRow = 3;

class Scroll : public testing::Test {
  protected:
    void SetUp() override {
        screen_ = TestScreen(80, 12);
        scroll_.reset(SCROLLNew());
        ASSERT_NE(scroll_, nullptr);
        scroll_->y = kRow;
    }

    std::vector<std::int32_t> Drawn() {
        TXTSCRFill(screen_, 32);
        SCROLLDraw(scroll_.get());
        return Cells(screen_);
    }

    // What the scroller should show: the glyph of character `firstChar` of `text` at column
    // `firstCol`, and the characters after it (wrapping round the text) every six columns
    // to the right edge; nothing left of `firstCol`.
    std::vector<std::int32_t> Expected(std::string_view text, std::int64_t firstCol,
                                       std::int64_t firstChar) {
        TXTSCRFill(screen_, 32);
        const auto n = static_cast<std::int64_t>(text.size());
        for (std::int64_t col = firstCol, k = firstChar; col < screen_->width; col += 6, ++k) {
            if (col < -6) continue;
            const auto code = static_cast<std::int8_t>(text[static_cast<std::size_t>(k % n)]);
            ASCFONTDrawChar(scroll_->font, static_cast<std::int32_t>(col), kRow, code);
        }
        return Cells(screen_);
    }

    TXTSCR* screen_ = nullptr;
    ScrollPtr scroll_;
};

TEST_F(Scroll, NewScrollerDefaults) {
    EXPECT_EQ(scroll_->screen, TXTSCRCurrent());
    EXPECT_EQ(scroll_->x, 0);
    EXPECT_EQ(scroll_->pos, 0);
    EXPECT_EQ(scroll_->speed, 1);
    ASSERT_NE(scroll_->text, nullptr);
    EXPECT_EQ(scroll_->text->elemSize, 1);
    EXPECT_EQ(scroll_->text->count, 25);
    EXPECT_EQ(std::string_view(static_cast<const char*>(scroll_->text->data), 25), kDefaultText);
    ASSERT_NE(scroll_->font, nullptr);
    EXPECT_EQ(scroll_->font->screen, scroll_->screen);
    EXPECT_EQ(scroll_->font->glyphWidth, 6);
}

struct PositionCase {
    const char* name;
    std::int32_t pos;
    std::int32_t x;
    std::int64_t firstCol;   // where the first drawn glyph starts
    std::int64_t firstChar;  // which character of the default text it shows
};

class ScrollPosition : public Scroll, public testing::WithParamInterface<PositionCase> {};

TEST_P(ScrollPosition, DrawsTheRightCharactersAtTheRightColumns) {
    const PositionCase& c = GetParam();
    scroll_->pos = c.pos;
    scroll_->x = c.x;
    const auto drawn = Drawn();
    EXPECT_EQ(drawn, Expected(kDefaultText, c.firstCol, c.firstChar));
    EXPECT_EQ(scroll_->text->step, 1);
}

void PrintTo(const PositionCase& c, std::ostream* os) {
    *os << c.name;
}

// pos splits into a first character pos / 6 and a shift pos rem 6, both truncating; the first
// glyph starts at x − shift. Far-left starts are followed to their first glyph at or right of
// column −6: for x = INT32_MIN that is glyph 357913941 (character 16) at column −2.
// INT32_MAX = 6 × 357913941 + 1 (character 16, shift 1); INT32_MIN = 6 × −357913941 − 2
// (character −357913941 wraps to 9, shift −2).
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollPosition,
    testing::Values(
        PositionCase{"Start", 0, 0, 0, 0}, PositionCase{"OneColumnOn", 1, 0, -1, 0},
        PositionCase{"OneGlyphOn", 6, 0, 0, 1}, PositionCase{"WholeTextOn", 150, 0, 0, 0},
        PositionCase{"WholeTextAndSevenOn", 157, 0, -1, 1},
        PositionCase{"OneColumnBack", -1, 0, 1, 0}, PositionCase{"OneGlyphBack", -6, 0, 0, 24},
        PositionCase{"SevenBack", -7, 0, 1, 24}, PositionCase{"ShiftedRightByX", 3, 10, 7, 0},
        PositionCase{"ShiftedLeftByX", 0, -12, 0, 2}, PositionCase{"FarLeftX", 0, -6000, 0, 0},
        PositionCase{"MinX", 0, INT32_MIN, -2, 16}, PositionCase{"MaxX", 0, INT32_MAX, 80, 0},
        PositionCase{"MaxPos", INT32_MAX, 0, -1, 16},
        PositionCase{"MaxPosMinusOne", INT32_MAX - 1, 0, 0, 16},
        PositionCase{"MinPos", INT32_MIN, 0, 2, 9},
        PositionCase{"MinPosAndMinX", INT32_MIN, INT32_MIN, 0, 0}),
    [](const testing::TestParamInfo<PositionCase>& info) { return info.param.name; });

// The first glyph of the start picture is the A at columns 0 … 4; the fourteenth, an f at
// column 78, shows only its first two columns.
TEST_F(Scroll, StartPictureCells) {
    Drawn();
    const auto rows = Picture(screen_);
    EXPECT_EQ(rows[kRow].substr(0, 6), "#####.");
    EXPECT_EQ(rows[kRow + 1].substr(0, 6), "#...#.");
    const char* fColumns[] = {"..", "..", ".#", "..", ".."};
    for (int r = 0; r < 5; ++r) EXPECT_EQ(rows[kRow + r].substr(78), fColumns[r]) << r;
    for (std::int32_t r : {0, kRow - 1, kRow + 6, 11}) {
        EXPECT_EQ(rows[r], std::string(80, '.')) << "row " << r;
    }
}

TEST_F(Scroll, NegativePositionLeavesColumnZeroAlone) {
    TXTSCRFill(screen_, 'z');
    scroll_->pos = -1;
    SCROLLDraw(scroll_.get());
    for (std::int32_t r = 0; r < 12; ++r) EXPECT_EQ(Cell(screen_, 0, r), 'z') << r;
}

TEST_F(Scroll, StepAddsTheSpeed) {
    struct StepCase {
        std::int32_t speed;
        std::int32_t from;
        std::int32_t to;
    };
    for (StepCase c : {StepCase{1, 0, 1}, StepCase{0, 17, 17}, StepCase{2, 0, 2},
                       StepCase{-1, 0, -1}, StepCase{5, INT32_MAX - 1, INT32_MIN + 3},
                       StepCase{-2, INT32_MIN, INT32_MAX - 1}, StepCase{INT32_MIN, INT32_MIN, 0}}) {
        scroll_->speed = c.speed;
        scroll_->pos = c.from;
        SCROLLStep(scroll_.get());
        EXPECT_EQ(scroll_->pos, c.to) << c.speed << " from " << c.from;
    }
}

// Seeking n steps lands where n steps do: near and past the 32-bit limit, backwards, standing
// still, and far beyond where stepping could go (then against the exact sum taken modulo 2^32).
TEST_F(Scroll, SeekLandsWhereTheStepsDo) {
    struct Case {
        std::int32_t speed, from;
        std::int64_t n;
    };
    const Case cases[] = {
        {1, 0, 0},
        {1, 0, 1},
        {1, 0, 7002},
        {1, 0, INT32_MAX},
        {1, 0, std::int64_t{INT32_MAX} + 1},
        {1, 0, std::int64_t{1} << 32},
        {5, INT32_MAX - 1, 3},
        {-2, INT32_MIN, 1},
        {-1, 0, INT64_MAX},
        {0, 17, INT64_MAX},
        {INT32_MIN, INT32_MIN, 3},
        {INT32_MAX, INT32_MAX, INT64_MAX - 2},
        {7, -9, 5928815100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "speed " << c.speed << " from " << c.from << " n " << c.n);
        scroll_->speed = c.speed;
        scroll_->pos = c.from;
        SCROLLSeek(scroll_.get(), c.n);
        const __int128 modulus = __int128{1} << 32;
        __int128 low = (__int128{c.from} + __int128{c.n} * c.speed) % modulus;
        if (low < 0) low += modulus;
        const auto want = static_cast<std::int64_t>(low >= modulus / 2 ? low - modulus : low);
        EXPECT_EQ(scroll_->pos, want);

        const std::int64_t last = std::min<std::int64_t>(c.n, 5);
        scroll_->pos = c.from;
        SCROLLSeek(scroll_.get(), c.n - last);
        for (std::int64_t i = 0; i < last; ++i) SCROLLStep(scroll_.get());
        EXPECT_EQ(scroll_->pos, want) << "the last " << last << " taken as steps";
    }
    // No steps change nothing, and a null scroller is ignored.
    scroll_->pos = 41;
    SCROLLSeek(scroll_.get(), 0);
    SCROLLSeek(scroll_.get(), INT64_MIN);
    EXPECT_EQ(scroll_->pos, 41);
    SCROLLSeek(nullptr, 3);
}

TEST_F(Scroll, SpeedTwoMovesTwoColumnsAFrame) {
    scroll_->speed = 2;
    SCROLLStep(scroll_.get());
    const auto afterOne = Drawn();
    scroll_->speed = 1;
    scroll_->pos = 2;
    EXPECT_EQ(afterOne, Drawn());
    scroll_->speed = 0;
    SCROLLStep(scroll_.get());
    EXPECT_EQ(afterOne, Drawn());
}

// Past the 32-bit limit the picture jumps once and keeps scrolling.
TEST_F(Scroll, PositionWrapsPastTheLimit) {
    scroll_->pos = INT32_MAX - 1;
    scroll_->speed = 5;
    EXPECT_EQ(Drawn(), Expected(kDefaultText, 0, 16));
    SCROLLStep(scroll_.get());
    ASSERT_EQ(scroll_->pos, INT32_MIN + 3);
    // first = -357913940 (truncated), shift = -5; -357913940 wraps to character 10.
    EXPECT_EQ(Drawn(), Expected(kDefaultText, 5, 10));
}

TEST_F(Scroll, NewlineIsAGlyphAndByte200AGap) {
    static constexpr char kText[] =
        "A\nB\xC8"
        "C";
    SeqPtr own(scroll_->text);
    scroll_->text = SEQNew();
    SEQSet(scroll_->text, kText, 1, 5, 1);
    TXTSCRFill(screen_, 32);
    SCROLLDraw(scroll_.get());
    const auto rows = Picture(screen_);
    EXPECT_EQ(rows[kRow].substr(0, 24), "#####.##.##.####........");
    EXPECT_EQ(rows[kRow + 1].substr(0, 24), "#...#.##.##.#...#.......");
    EXPECT_EQ(rows[kRow].substr(24, 6), ".####.");
    EXPECT_EQ(rows[kRow + 6], std::string(80, '.'));
    EXPECT_EQ(Cells(screen_), Expected(std::string_view(kText, 5), 0, 0));
}

TEST_F(Scroll, EmptyTextDrawsNothing) {
    for (std::int32_t count : {0, -1, INT32_MIN}) {
        SEQSet(scroll_->text, kDefaultText.data(), 1, count, 1);
        scroll_->pos = 13;
        TXTSCRFill(screen_, 32);
        SCROLLDraw(scroll_.get());
        for (std::int32_t v : Cells(screen_)) ASSERT_EQ(v, 32) << count;
    }
}

TEST_F(Scroll, TextWithoutCharactersToReadDrawsNothing) {
    for (std::int32_t elemSize : {0, -1, INT32_MIN}) {
        SEQSet(scroll_->text, kDefaultText.data(), elemSize, 25, 1);
        scroll_->pos = 13;
        TXTSCRFill(screen_, 32);
        SCROLLDraw(scroll_.get());
        for (std::int32_t v : Cells(screen_)) ASSERT_EQ(v, 32) << elemSize;
    }
    SEQSet(scroll_->text, nullptr, 1, 25, 1);
    SCROLLDraw(scroll_.get());
    for (std::int32_t v : Cells(screen_)) ASSERT_EQ(v, 32);
}

TEST_F(Scroll, TextDrawnByItsWorkingStateNotItsPriorOne) {
    scroll_->pos = 6;
    scroll_->text->pos = 17;
    scroll_->text->step = -3;
    EXPECT_EQ(Drawn(), Expected(kDefaultText, 0, 1));
    EXPECT_EQ(scroll_->text->step, 1);
}

// A replaced text sequence becomes the scroller's: SCROLLFree releases it with the font (the
// address sanitizer reports a leak or a double release); the one it replaced stays with the
// owner.
TEST(ScrollOwnership, FreeReleasesTheCurrentTextAndTheFont) {
    TestScreen(80, 12);
    SCROLL* scroll = SCROLLNew();
    ASSERT_NE(scroll, nullptr);
    SeqPtr replaced(scroll->text);
    scroll->text = SEQNew();
    SEQSet(scroll->text, "ab", 1, 2, 1);
    SCROLLFree(scroll);
    SEQStep(replaced.get());
    EXPECT_EQ(replaced->pos, 1);
    SCROLLFree(nullptr);
}

}  // namespace
