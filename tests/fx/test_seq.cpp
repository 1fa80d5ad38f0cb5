/*
 * Exercises a cyclic cursor over a table. SEQSet gives it a table, an element size, a count and a
 * step and puts pos back to 0; SEQStep and SEQSeek then move pos by one step or by n, and
 * SEQCurrent turns pos into an element's address. The expected positions come from hand-worked
 * cases, a slow loop or 128-bit arithmetic. Since SEQSet resets pos, a test that needs another
 * start writes pos after that call and before moving.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string_view>

#include "moire/fx/seq.h"
#include "tests/support/owners.h"

namespace {

// The wrap as it is meant: add the step, then subtract or add count until pos is in range.
std::int64_t WrapByLoops(std::int64_t pos, std::int64_t step, std::int64_t count) {
    // The 64-bit parameters keep this sum from overflowing for 32-bit inputs. The count must be
    // above 0, or the loops below might not end. For pos -20, step -50 and count 7 the sum is -70,
    // and adding 7 ten times gives 0.
    pos += step;
    while (pos >= count) pos -= count;
    while (pos < 0) pos += count;
    return pos;
}

// Fits only sequences of 4-byte integers whose pos addresses an element, because the result of
// SEQCurrent is read without a null check.
std::int32_t CurrentInt(const SEQ* seq) {
    return *static_cast<const std::int32_t*>(SEQCurrent(seq));
}

TEST(Seq, NewSequenceWalksItsOwnZero) {
    SeqPtr seq(SEQNew());
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->elemSize, 4);
    EXPECT_EQ(seq->count, 1);
    EXPECT_EQ(seq->pos, 0);
    EXPECT_EQ(seq->step, 1);
    EXPECT_EQ(CurrentInt(seq.get()), 0);
    // With a count of 1, pos 0 + 1 wraps straight back to 0, so the same element stays current.
    SEQStep(seq.get());
    EXPECT_EQ(seq->pos, 0);
    EXPECT_EQ(CurrentInt(seq.get()), 0);
}

// Both sequences are alive when compared, so equal addresses could not come from a freed block
// being handed out again.
TEST(Seq, EachSequenceHasItsOwnDefaultBlock) {
    SeqPtr a(SEQNew());
    SeqPtr b(SEQNew());
    EXPECT_NE(SEQCurrent(a.get()), SEQCurrent(b.get()));
}

TEST(Seq, StepsOfTwoOverFive) {
    static constexpr std::int32_t kTable[] = {10, 11, 12, 13, 14};
    SeqPtr seq(SEQNew());
    SEQSet(seq.get(), kTable, 4, 5, 2);
    // From 0 the sums are 2, 4, 6 - 5 = 1, 3 and 5 - 5 = 0. As 2 and 5 share no factor, the walk
    // visits all five elements before it repeats.
    const std::int32_t expected[] = {2, 4, 1, 3, 0, 2};
    for (std::int32_t pos : expected) {
        SEQStep(seq.get());
        EXPECT_EQ(seq->pos, pos);
        EXPECT_EQ(CurrentInt(seq.get()), kTable[pos]);
    }
}

struct StepCase {
    const char* name;
    std::int32_t count;
    std::int32_t pos;
    std::int32_t step;
    std::int32_t expected;
};

class SeqStep : public testing::TestWithParam<StepCase> {};

TEST_P(SeqStep, WrapsTowardTheLowerEnd) {
    const StepCase& c = GetParam();
    SeqPtr seq(SEQNew());
    // A null table is enough here, as only pos is checked and no element is read.
    SEQSet(seq.get(), nullptr, 1, c.count, c.step);
    seq->pos = c.pos;
    SEQStep(seq.get());
    EXPECT_EQ(seq->pos, c.expected);
}

// GoogleTest finds this overload through the argument's type and shows the case's name in place of
// the struct's bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

// Several sums leave 32 bits: MaxStep is 4 + 2147483647 = 2147483651, which is 1 modulo 5. For
// ManyCyclesBack, 37 - 38001 = -37964, and adding 1000 cycles of 38 gives 36. The lambda at the
// end makes the names part of the test names, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeqStep,
    testing::Values(StepCase{"BackFromZero", 38, 0, -1, 37}, StepCase{"SevenOverThree", 3, 0, 7, 1},
                    StepCase{"MinusSevenOverThree", 3, 0, -7, 2},
                    StepCase{"ZeroStepStays", 5, 3, 0, 3}, StepCase{"LastToFirst", 150, 149, 1, 0},
                    StepCase{"ManyCyclesBack", 38, 37, -38 * 1000 - 1, 36},
                    StepCase{"MaxStep", 5, 4, INT32_MAX, 1},
                    StepCase{"MinStep", 5, 0, INT32_MIN, 2},
                    StepCase{"MaxStepFromMaxPos", 7, INT32_MAX, INT32_MAX, 2},
                    StepCase{"MaxCountMaxStep", INT32_MAX, INT32_MAX - 1, INT32_MAX, INT32_MAX - 1},
                    StepCase{"MaxCountMinStep", INT32_MAX, 0, INT32_MIN, INT32_MAX - 1},
                    StepCase{"CountOneMinStep", 1, 0, INT32_MIN, 0},
                    StepCase{"OwnerPosAbove", 5, 12, 0, 2}, StepCase{"OwnerPosBelow", 5, -7, 0, 3},
                    StepCase{"OwnerPosMinPlusMinStep", 3, INT32_MIN, INT32_MIN, 2}),
    [](const testing::TestParamInfo<StepCase>& info) { return info.param.name; });

// The constant-time wrap agrees with adding or subtracting count one cycle at a time.
TEST(Seq, StepAgreesWithRepeatedWrapping) {
    SeqPtr seq(SEQNew());
    for (std::int32_t count = 1; count <= 7; ++count) {
        // The range reaches below 0 and past the largest count, so starts outside the table are
        // wrapped too.
        for (std::int32_t pos = -20; pos <= 20; ++pos) {
            for (std::int32_t step = -50; step <= 50; ++step) {
                SEQSet(seq.get(), nullptr, 1, count, step);
                seq->pos = pos;
                SEQStep(seq.get());
                ASSERT_EQ(seq->pos, WrapByLoops(pos, step, count))
                    << "count " << count << " pos " << pos << " step " << step;
            }
        }
    }
}

// Seeking n steps at once lands where n steps do, from every position, for every step and for
// counts that wrap at each of them.
TEST(Seq, SeekAgreesWithSteppingOneAtATime) {
    SeqPtr stepped(SEQNew()), sought(SEQNew());
    for (std::int32_t count = 1; count <= 7; ++count) {
        for (std::int32_t pos = -9; pos <= 9; ++pos) {
            for (std::int32_t step = -17; step <= 17; ++step) {
                SEQSet(stepped.get(), nullptr, 1, count, step);
                stepped->pos = pos;
                // At the top of each pass `stepped` has made n steps, while `sought` starts afresh
                // and jumps n at once. For n = 0 both still hold the raw pos, even one outside the
                // table.
                for (std::int64_t n = 0; n <= 3 * count + 2; ++n) {
                    SEQSet(sought.get(), nullptr, 1, count, step);
                    sought->pos = pos;
                    SEQSeek(sought.get(), n);
                    ASSERT_EQ(sought->pos, stepped->pos)
                        << "count " << count << " pos " << pos << " step " << step << " n " << n;
                    SEQStep(stepped.get());
                }
            }
        }
    }
}

// Far seeks, where n × step leaves 64 bits: the exact sum in 128 bits, reduced toward minus
// infinity, is where the steps end; the last steps taken one by one end there too.
TEST(Seq, FarSeeksLandOnTheExactSumReduced) {
    struct Case {
        std::int32_t count, pos, step;
        std::int64_t n;
    };
    const Case cases[] = {
        {58, 0, 1, INT32_MAX},
        {1167, 0, 1, std::int64_t{INT32_MAX} + 1},
        {178, 177, -1, INT64_MAX},
        {INT32_MAX, INT32_MAX - 1, INT32_MAX, INT64_MAX},
        {INT32_MAX, 0, INT32_MIN, INT64_MAX - 1},
        {INT32_MAX - 1, INT32_MIN, INT32_MIN, INT64_MAX},
        {38, INT32_MIN, INT32_MAX, 5928815100},
        {1, 0, INT32_MIN, INT64_MAX},
        {150, 149, 7, 9223372036854775783},
    };
    SeqPtr seq(SEQNew()), near(SEQNew());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count << " pos " << c.pos << " step "
                                        << c.step << " n " << c.n);
        SEQSet(seq.get(), nullptr, 1, c.count, c.step);
        seq->pos = c.pos;
        SEQSeek(seq.get(), c.n);
        // The product stays below 2^94 in size, so 128 bits hold it exactly.
        const __int128 sum = __int128{c.pos} + __int128{c.n} * c.step;
        __int128 want = sum % c.count;
        // The % operator truncates toward zero and can leave a negative remainder: -7 % 5 is -2,
        // and adding 5 gives 3.
        if (want < 0) want += c.count;
        EXPECT_EQ(seq->pos, static_cast<std::int64_t>(want));

        SEQSet(near.get(), nullptr, 1, c.count, c.step);
        near->pos = c.pos;
        // The smallest n in the table is INT32_MAX, so n - 5 stays positive and this seek does
        // move.
        SEQSeek(near.get(), c.n - 5);
        for (int i = 0; i < 5; ++i) SEQStep(near.get());
        EXPECT_EQ(near->pos, seq->pos);
    }
}

// No steps leave the sequence as it was, wherever its pos is; a count of 0 or below sends pos to
// 0 as a step does; a null sequence is ignored.
TEST(Seq, SeekOfNoStepsChangesNothing) {
    SeqPtr seq(SEQNew());
    SEQSet(seq.get(), nullptr, 1, 5, 3);
    for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{INT64_MIN}}) {
        // 12 lies outside 0 to 4 on purpose: a seek that wrapped without moving would leave 2.
        seq->pos = 12;
        SEQSeek(seq.get(), n);
        EXPECT_EQ(seq->pos, 12) << n;
    }
    for (std::int32_t count : {0, -1, INT32_MIN}) {
        SEQSet(seq.get(), nullptr, 1, count, 5);
        seq->pos = 3;
        SEQSeek(seq.get(), 7);
        EXPECT_EQ(seq->pos, 0) << count;
    }
    SEQSeek(nullptr, 3);
}

TEST(Seq, CountOfZeroOrBelowKeepsPosAtZero) {
    static constexpr std::int32_t kTable[] = {7};
    for (std::int32_t count : {0, -1, -38, INT32_MIN}) {
        SeqPtr seq(SEQNew());
        SEQSet(seq.get(), kTable, 4, count, 5);
        seq->pos = 3;
        SEQStep(seq.get());
        EXPECT_EQ(seq->pos, 0) << count;
        // The table's start comes back even when the count allows no elements, so a non-null
        // address alone does not mean there is something to read.
        EXPECT_EQ(SEQCurrent(seq.get()), kTable) << count;
    }
}

// An element size of 0 or below has no element beyond the first to address: data + pos ×
// elemSize would point outside every object (undefined even unread), so SEQCurrent gives null
// there and data itself at pos 0.
TEST(Seq, ElementSizeOfZeroOrBelowAddressesNothingBeyondTheFirst) {
    static constexpr std::int32_t kTable[] = {1, 2, 3};
    // Each step is chosen to carry pos from 0 to a nonzero place: -1 over INT32_MAX, for example,
    // lands on INT32_MAX - 1.
    const struct {
        std::int32_t elemSize, count, step;
    } cases[] = {
        {INT32_MIN, INT32_MAX, INT32_MAX - 1},
        {-4, 3, 1},
        {0, 3, 2},
        {-1, INT32_MAX, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elemSize);
        SeqPtr seq(SEQNew());
        SEQSet(seq.get(), kTable, c.elemSize, c.count, c.step);
        EXPECT_FALSE(SEQUsable(seq.get()));
        EXPECT_EQ(SEQCurrent(seq.get()), kTable);
        SEQStep(seq.get());
        EXPECT_NE(seq->pos, 0);
        EXPECT_EQ(SEQCurrent(seq.get()), nullptr);
    }
    // A position an owner wrote outside the table addresses nothing either.
    SeqPtr seq(SEQNew());
    SEQSet(seq.get(), kTable, 4, 3, 1);
    EXPECT_TRUE(SEQUsable(seq.get()));
    // Position 3 is one past the last element and gives null too, not an end pointer.
    for (std::int32_t pos : {3, -1, INT32_MAX}) {
        seq->pos = pos;
        EXPECT_EQ(SEQCurrent(seq.get()), nullptr) << pos;
    }
    seq->pos = 2;
    EXPECT_EQ(SEQCurrent(seq.get()), kTable + 2);
}

TEST(Seq, OneByteElementsOverAText) {
    constexpr std::string_view kText = "abcdefghijklmnopqrstuvwxy";
    static_assert(kText.size() == 25);
    SeqPtr seq(SEQNew());
    SEQSet(seq.get(), kText.data(), 1, 25, 1);
    // 26 steps over 25 letters go once round and one further, to index 1.
    for (int i = 0; i < 26; ++i) SEQStep(seq.get());
    EXPECT_EQ(SEQCurrent(seq.get()), kText.data() + 1);
    EXPECT_EQ(*static_cast<const char*>(SEQCurrent(seq.get())), 'b');
}

TEST(Seq, SetRestartsAtTheFirstElement) {
    static constexpr std::int32_t kFirst[] = {1, 2, 3, 4};
    static constexpr std::int32_t kSecond[] = {9, 8};
    SeqPtr seq(SEQNew());
    SEQSet(seq.get(), kFirst, 4, 4, 3);
    SEQStep(seq.get());
    ASSERT_EQ(seq->pos, 3);
    // The old pos of 3 would lie outside this two-element table if it were kept.
    SEQSet(seq.get(), kSecond, 4, 2, 1);
    EXPECT_EQ(seq->pos, 0);
    EXPECT_EQ(seq->elemSize, 4);
    EXPECT_EQ(seq->count, 2);
    EXPECT_EQ(seq->step, 1);
    EXPECT_EQ(CurrentInt(seq.get()), 9);
    SEQStep(seq.get());
    EXPECT_EQ(CurrentInt(seq.get()), 8);
}

}  // namespace
