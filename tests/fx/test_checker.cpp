/*
 * Compares the checkerboards drawn on a text screen with a board worked out separately by floor
 * division, then checks how a layer's sequences move and who frees them. A layer reads its column
 * offset, row offset and square size from the current elements of three sequences; CHECKERStep
 * moves them on by one frame and CHECKERSeek by many. Tests choose a board by putting their own
 * sequences into the layer's slots. The layer keeps the three it made in ownSeqs and frees only
 * those, so sequences bound by a test stay the test's to release.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "moire/fx/checker.h"
#include "moire/fx/seq.h"
#include "tests/support/owners.h"
#include "tests/support/picture.h"

namespace {

constexpr std::int32_t kBlank = 32;

// Floor division, for the board's defining rule; operands fit 64 bits for any 32-bit inputs.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // C++ division rounds towards zero, so an inexact quotient of operands with unlike signs is
    // one too high: -1 / 2 gives 0 with a remainder, and the floor is -1. The divisor must not be
    // 0.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// A board cell holds the code exactly when ⌊(c − X) / s⌋ + ⌊(r − Y) / s⌋ is odd.
bool OnBoard(std::int64_t c, std::int64_t r, std::int32_t x, std::int32_t y, std::int32_t size) {
    // Widened before the sign change, because the magnitude of INT32_MIN does not fit in 32 bits.
    std::int64_t s = size < 0 ? -static_cast<std::int64_t>(size) : size;
    if (s == 0) s = 1;
    // Compared with 0 and not with 1, since an odd negative sum leaves the remainder -1. For cell
    // (0, 0) with X = 1, Y = 0 and size 2 the sum is -1 + 0, so the cell is inked.
    return (FloorDiv(c - x, s) + FloorDiv(r - y, s)) % 2 != 0;
}

// A layer whose three sequences each hold one value, owned by the fixture.
class Checker : public testing::Test {
  protected:
    void SetUp() override {
        // Must come before the layer is made, which takes whatever text screen is current.
        TestScreen(8, 4);
        layer_.reset(CHECKERNew());
        ASSERT_NE(layer_, nullptr);
    }

    // Each sequence holds one 4-byte element, so stepping would not change the board. The values
    // are kept in the fixture so that the addresses handed to SEQSet remain valid as long as the
    // sequences do.
    void Bind(std::int32_t x, std::int32_t y, std::int32_t size) {
        values_[0] = x;
        values_[1] = y;
        values_[2] = size;
        SEQ** slots[] = {&layer_->xSeq, &layer_->ySeq, &layer_->sizeSeq};
        for (int i = 0; i < 3; ++i) {
            // Frees the sequence of an earlier Bind while the layer's slot still points to it, so
            // the layer must not be used until the slot is filled again below.
            seqs_[i].reset(SEQNew());
            SEQSet(seqs_[i].get(), &values_[i], 4, 1, 1);
            *slots[i] = seqs_[i].get();
        }
    }

    std::vector<std::string> Draw(std::int32_t width, std::int32_t height, std::int32_t x,
                                  std::int32_t y, std::int32_t size) {
        // Resizing also blanks the screen, so the picture holds this one drawing only.
        TestScreen(width, height);
        Bind(x, y, size);
        CHECKERDraw(layer_.get());
        return Picture(layer_->screen);
    }

    // Members are destroyed in reverse order, so the bound sequences go before the layer.
    // CHECKERFree therefore must not touch what the slots point to.
    CheckerPtr layer_;
    std::int32_t values_[3] = {};
    SeqPtr seqs_[3];
};

TEST_F(Checker, NewLayerTakesTheCurrentScreenAndTheDefaults) {
    EXPECT_EQ(layer_->screen, TXTSCRCurrent());
    // 79 is the ASCII code of the capital O.
    EXPECT_EQ(layer_->code, 79);
    EXPECT_EQ(layer_->xSeq->count, 38);
    EXPECT_EQ(layer_->ySeq->count, 38);
    EXPECT_EQ(layer_->sizeSeq->count, 150);
    for (const SEQ* seq : {layer_->xSeq, layer_->ySeq, layer_->sizeSeq}) {
        EXPECT_EQ(seq->elemSize, 4);
        EXPECT_EQ(seq->step, 1);
        EXPECT_EQ(seq->pos, 0);
    }
}

TEST_F(Checker, UnitSquaresFromTheOrigin) {
    layer_->code = 'O';
    // With size 1 and no offset a cell is inked when column plus row is odd, so the top left one
    // stays blank.
    const std::vector<std::string> expected = {
        ".O.O.O.O",
        "O.O.O.O.",
        ".O.O.O.O",
        "O.O.O.O.",
    };
    EXPECT_EQ(Draw(8, 4, 0, 0, 1), expected);
}

TEST_F(Checker, SquaresOfTwoShiftedOneColumn) {
    layer_->code = 'O';
    // Column 0 lies one to the left of X = 1 and belongs to square -1, which is odd and so inked
    // in row 0. Columns 1 and 2 are square 0, and 3 and 4 are square 1. The pattern flips every
    // two rows.
    const std::vector<std::string> expected = {
        "O..OO..OO..O", "O..OO..OO..O", ".OO..OO..OO.",
        ".OO..OO..OO.", "O..OO..OO..O", "O..OO..OO..O",
    };
    EXPECT_EQ(Draw(12, 6, 1, 0, 2), expected);
}

// Every combination of small offsets (negative ones included) and sizes (0 and negative
// ones included), and the 32-bit extremes, against the board's defining rule.
TEST_F(Checker, BoardFollowsTheFloorRule) {
    constexpr std::int32_t kWidth = 11;
    constexpr std::int32_t kHeight = 7;
    layer_->code = 'O';
    std::vector<std::int32_t> offsets;
    for (std::int32_t v = -13; v <= 13; ++v) offsets.push_back(v);
    // At these values a column minus the offset leaves the 32-bit range: 0 - INT32_MIN is one more
    // than INT32_MAX.
    for (std::int32_t v : {INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX}) {
        offsets.push_back(v);
    }
    const std::int32_t sizes[] = {INT32_MIN, -5, -3, -1, 0, 1, 2, 3, 4, 7, 12, INT32_MAX};
    for (std::int32_t size : sizes) {
        for (std::int32_t x : offsets) {
            for (std::int32_t y : {-9, -4, -1, 0, 1, 5, 8, INT32_MIN, INT32_MAX}) {
                const std::vector<std::string> picture = Draw(kWidth, kHeight, x, y, size);
                for (std::int32_t r = 0; r < kHeight; ++r) {
                    for (std::int32_t c = 0; c < kWidth; ++c) {
                        const char expected = OnBoard(c, r, x, y, size) ? 'O' : '.';
                        // Fatal, because the loops cover 12 sizes × 31 column offsets × 9 row
                        // offsets = 3348 boards of 77 cells, and one mistake in the rule would
                        // otherwise flood the output.
                        ASSERT_EQ(picture[r][c], expected) << "cell (" << c << ", " << r << ") X "
                                                           << x << " Y " << y << " S " << size;
                    }
                }
            }
        }
    }
}

// Two settings that must give the same picture; the name doubles as the test's name suffix.
struct SameBoardCase {
    const char* name;
    std::int32_t x1, y1, size1;
    std::int32_t x2, y2, size2;
};

class CheckerSameBoard : public Checker, public testing::WithParamInterface<SameBoardCase> {};

TEST_P(CheckerSameBoard, DrawsTheSameCells) {
    const SameBoardCase& c = GetParam();
    const auto first = Draw(13, 9, c.x1, c.y1, c.size1);
    const auto second = Draw(13, 9, c.x2, c.y2, c.size2);
    EXPECT_EQ(first, second);
}

void PrintTo(const SameBoardCase& c, std::ostream* os) {
    *os << c.name;
}

// The board repeats after two squares, ink and blank. With size 2 the period is 4, so offsets -5
// and 3 are two periods apart and -1 and 3 are one. With size 5 the rows -7 and 3 differ by one
// period of 10. A shift by a single square would swap ink and blank instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckerSameBoard,
    testing::Values(SameBoardCase{"SizeZeroIsOne", 0, 0, 0, 0, 0, 1},
                    SameBoardCase{"NegativeSizeIsItsMagnitude", 2, 1, -3, 2, 1, 3},
                    SameBoardCase{"MinusFiveAsThree", -5, 0, 2, 3, 0, 2},
                    SameBoardCase{"MinusOneAsThree", -1, 0, 2, 3, 0, 2},
                    SameBoardCase{"RowOffsetByAPeriod", 0, -7, 5, 0, 3, 5}),
    [](const testing::TestParamInfo<SameBoardCase>& info) { return info.param.name; });

TEST_F(Checker, CellsOutsideTheSquaresKeepTheirContent) {
    TXTSCR* screen = TestScreen(9, 6);
    // A fill that is neither blank nor the drawing code shows that cells between the squares are
    // skipped, not written with a blank.
    TXTSCRFill(screen, 'a');
    Bind(0, 0, 2);
    layer_->code = 'b';
    CHECKERDraw(layer_.get());
    for (std::int32_t r = 0; r < 6; ++r) {
        for (std::int32_t c = 0; c < 9; ++c) {
            EXPECT_EQ(Cell(screen, c, r), OnBoard(c, r, 0, 0, 2) ? 'b' : 'a') << c << "," << r;
        }
    }
}

TEST_F(Checker, SecondLayerLeavesTheFirstVisibleBetweenItsSquares) {
    TXTSCR* screen = TestScreen(10, 8);
    CheckerPtr upper(CHECKERNew());
    ASSERT_NE(upper, nullptr);
    Bind(0, 0, 1);
    layer_->code = 'a';
    upper->xSeq = layer_->xSeq;  // shares the lower layer's column offset, 0
    upper->ySeq = layer_->ySeq;
    // Static, so that its address outlives the sequence that is given it.
    static constexpr std::int32_t kSideThree = 3;
    SeqPtr upperSize(SEQNew());
    SEQSet(upperSize.get(), &kSideThree, 4, 1, 1);
    upper->sizeSeq = upperSize.get();
    upper->code = 'b';
    // Drawing order decides what lies on top: the upper layer comes last, so b wins wherever both
    // boards have a square, which is why the expected value asks for the board of size 3 first.
    CHECKERDraw(layer_.get());
    CHECKERDraw(upper.get());
    for (std::int32_t r = 0; r < 8; ++r) {
        for (std::int32_t c = 0; c < 10; ++c) {
            const std::int32_t expected =
                OnBoard(c, r, 0, 0, 3) ? 'b' : (OnBoard(c, r, 0, 0, 1) ? 'a' : kBlank);
            EXPECT_EQ(Cell(screen, c, r), expected) << c << "," << r;
        }
    }
}

TEST_F(Checker, DefaultTablesDrawAndStep) {
    TXTSCR* screen = TestScreen(20, 12);
    CHECKERDraw(layer_.get());
    for (std::int32_t r = 0; r < 12; ++r) {
        for (std::int32_t c = 0; c < 20; ++c) {
            // The default tables start with offsets 0 and 0 and size 2; after one step they give
            // 2, 1 and 2.
            ASSERT_EQ(Cell(screen, c, r), OnBoard(c, r, 0, 0, 2) ? 79 : kBlank) << c << "," << r;
        }
    }
    CHECKERStep(layer_.get());
    // Drawing leaves the cells between squares as they are, so the first frame would still show
    // through.
    TXTSCRFill(screen, kBlank);
    CHECKERDraw(layer_.get());
    for (std::int32_t r = 0; r < 12; ++r) {
        for (std::int32_t c = 0; c < 20; ++c) {
            ASSERT_EQ(Cell(screen, c, r), OnBoard(c, r, 2, 1, 2) ? 79 : kBlank) << c << "," << r;
        }
    }
}

// Valid only for a sequence of 4-byte elements, as the default ones are.
std::int32_t Current(const SEQ* seq) {
    return *static_cast<const std::int32_t*>(SEQCurrent(seq));
}

// The offsets swing up to ±8 columns and ±6 rows over 38 frames; the squares grow from 2 to
// 16 and back over 150.
TEST_F(Checker, DefaultMotionOverACycle) {
    struct Seen {
        // Starts inverted, so the first value added sets both bounds.
        std::int32_t lowest = INT32_MAX, highest = INT32_MIN;
        void add(std::int32_t v) {
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    } x, y;
    std::vector<std::int32_t> sizes;
    for (int frame = 0; frame < 150; ++frame) {
        // Read before the step, so entry 0 is the table's first element.
        x.add(Current(layer_->xSeq));
        y.add(Current(layer_->ySeq));
        sizes.push_back(Current(layer_->sizeSeq));
        CHECKERStep(layer_.get());
    }
    EXPECT_EQ(x.lowest, -8);
    EXPECT_EQ(x.highest, 8);
    EXPECT_EQ(y.lowest, -6);
    EXPECT_EQ(y.highest, 6);
    // After 150 frames: the offsets are 150 mod 38 = 36 elements on, the size back at its start.
    EXPECT_EQ(layer_->xSeq->pos, 36);
    EXPECT_EQ(layer_->ySeq->pos, 36);
    EXPECT_EQ(layer_->sizeSeq->pos, 0);
    struct SizeAt {
        int frame;
        std::int32_t size;
    };
    // Frames on either side of a change. On the way up the samples fit five frames to a size, 2 +
    // frame / 5: frame 4 gives 2, 5 gives 3, 69 gives 15 and 70 gives 16.
    for (SizeAt s : {SizeAt{0, 2}, SizeAt{4, 2}, SizeAt{5, 3}, SizeAt{69, 15}, SizeAt{70, 16},
                     SizeAt{79, 16}, SizeAt{80, 15}, SizeAt{145, 2}, SizeAt{149, 2}}) {
        EXPECT_EQ(sizes[s.frame], s.size) << "frame " << s.frame;
    }
}

// Seeking a layer n frames on leaves each sequence where n steps leave it, at the wraps of the
// default tables (38 and 150) and of both together (2850), also with one sequence bound into two
// slots (moved twice a step) and a slot left empty.
TEST_F(Checker, SeekMovesEverySequenceAsTheStepsDo) {
    static constexpr std::int32_t kFive[] = {1, 2, 3, 4, 5};
    SeqPtr shared(SEQNew());
    for (bool aliased : {false, true}) {
        SCOPED_TRACE(aliased ? "one sequence in two slots, one slot empty" : "the defaults");
        CheckerPtr stepped(CHECKERNew()), sought(CHECKERNew());
        ASSERT_NE(stepped, nullptr);
        ASSERT_NE(sought, nullptr);
        SeqPtr soughtShared(SEQNew());
        if (aliased) {
            SEQSet(shared.get(), kFive, 4, 5, 2);
            stepped->xSeq = stepped->ySeq = shared.get();
            stepped->sizeSeq = nullptr;
        }
        std::int64_t done = 0;
        // The counts lie just before, on and just after each wrap; 2850 is the least common
        // multiple of 38 and 150, where all the default sequences are back at their start
        // together.
        for (std::int64_t n : {0, 1, 4, 5, 37, 38, 39, 149, 150, 151, 2849, 2850, 2851}) {
            SCOPED_TRACE(n);
            // The stepped layer is never rewound; it only makes the steps still missing up to n,
            // so the counts must be in rising order.
            for (; done < n; ++done) CHECKERStep(stepped.get());
            if (aliased) {
                // Set up afresh for every count, because a seek moves on from where the sequence
                // stands and the comparison needs it to begin at the first element.
                SEQSet(soughtShared.get(), kFive, 4, 5, 2);
                sought->xSeq = sought->ySeq = soughtShared.get();
                sought->sizeSeq = nullptr;
                CHECKERSeek(sought.get(), n);
                EXPECT_EQ(soughtShared->pos, shared->pos);
            } else {
                // The default tables stay bound here, so putting the positions back to 0 is enough
                // to rewind them.
                for (SEQ* seq : sought->ownSeqs) seq->pos = 0;
                CHECKERSeek(sought.get(), n);
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(sought->ownSeqs[i]->pos, stepped->ownSeqs[i]->pos) << "slot " << i;
            }
        }
    }
    CHECKERSeek(nullptr, 3);
}

TEST_F(Checker, MissingSequenceDrawsNothingAndStepsTheOthers) {
    TXTSCR* screen = TestScreen(8, 4);
    SEQ* x = layer_->xSeq;
    // A board needs all three values, so one empty slot suppresses the whole drawing, while
    // stepping passes over the slot and still moves the other two.
    layer_->xSeq = nullptr;
    CHECKERDraw(layer_.get());
    EXPECT_EQ(Picture(screen), std::vector<std::string>(4, "........"));
    CHECKERStep(layer_.get());
    EXPECT_EQ(layer_->ySeq->pos, 1);
    EXPECT_EQ(layer_->sizeSeq->pos, 1);
    layer_->xSeq = x;
}

// A sequence the layer cannot read a 32-bit value from, element by element, draws nothing: an
// element size below 4 would read past the last element, one of 0 or below addresses nothing.
TEST_F(Checker, UnreadableSequenceDrawsNothing) {
    static constexpr std::int32_t kTable[] = {0, 1, 2, 3};
    TXTSCR* screen = TestScreen(8, 4);
    for (std::int32_t elemSize : {2, 1, 0, -4, INT32_MIN}) {
        SCOPED_TRACE(elemSize);
        // Changes the table behind the layer's own sequence and leaves the slot as it is. The step
        // of 3 then moves to the last of 4 elements: at element size 2 that begins at byte 6 of
        // the 8 described, and a 4-byte read would end at byte 10.
        SEQSet(layer_->sizeSeq, kTable, elemSize, 4, 3);
        SEQStep(layer_->sizeSeq);
        TXTSCRFill(screen, 32);
        CHECKERDraw(layer_.get());
        EXPECT_EQ(Picture(screen), std::vector<std::string>(4, "........"));
    }
}

// The owner's sequences outlive the layer (a released one would show under the address
// sanitizer), and the layer's own three leave with it (a leak would show likewise).
TEST(CheckerOwnership, FreeReleasesOnlyTheLayersOwnSequences) {
    TestScreen(8, 4);
    static constexpr std::int32_t kValues[] = {1, 2, 3};
    SeqPtr mine[3] = {SeqPtr(SEQNew()), SeqPtr(SEQNew()), SeqPtr(SEQNew())};
    for (SeqPtr& seq : mine) SEQSet(seq.get(), kValues, 4, 3, 1);

    // With all three slots replaced, the layer's own sequences can be reached only through
    // ownSeqs, so freeing by slot would leak them and release the test's instead.
    CHECKER* replaced = CHECKERNew();
    ASSERT_NE(replaced, nullptr);
    replaced->xSeq = mine[0].get();
    replaced->ySeq = mine[1].get();
    replaced->sizeSeq = mine[2].get();
    CHECKERFree(replaced);

    // With one slot replaced, the other two still point to the layer's own sequences, and each of
    // the three must be released exactly once.
    CHECKER* partly = CHECKERNew();
    ASSERT_NE(partly, nullptr);
    partly->ySeq = mine[1].get();
    CHECKERFree(partly);

    // Stepping touches each sequence's memory, which the address sanitizer reports if a layer
    // released it. Position 1 also shows that nothing had moved them before.
    for (SeqPtr& seq : mine) {
        SEQStep(seq.get());
        EXPECT_EQ(seq->pos, 1);
    }
    CHECKERFree(nullptr);
}

}  // namespace
