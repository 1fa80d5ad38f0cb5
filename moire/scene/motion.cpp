// The motion paths' values, stored as constant tables, and the properties the paths are known
// to have, checked at compile time below the tables: the look of the scene depends on every
// value. Each table is stored as its count followed by that many values; MotionTableOf gives the
// count and the address of the values, the form the scene binds a sequence with.
#include "moire/scene/motion_internal.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <span>

#include "moire/util/trig.h"

namespace moire::motion {

namespace {

// The count and values of a table stored as count-then-values. The stored count is checked
// against the storage below, for every table.
template <std::size_t N>
constexpr MotionTable MotionTableOf(const std::int32_t (&storage)[N]) {
    return {storage[0], storage + 1};
}

// The same values as a span, for range-based code.
constexpr std::span<const std::int32_t> MotionValues(MotionTable table) {
    return {table.values, static_cast<std::size_t>(table.count)};
}

// The tables as stored.
namespace stored {

// clang-format off
// Ten values a row, so that a row's first element number is a multiple of ten.

// Logo column offset: starts at its maximum, once round in 58 frames.
constexpr std::int32_t kLogoX[] = {
    58,
    20, 20, 19, 19, 18, 17, 15, 14, 12, 10,
    8, 6, 4, 2, 0, -2, -4, -6, -8, -10,
    -12, -14, -15, -17, -18, -19, -19, -20, -20, -20,
    -20, -19, -19, -18, -17, -15, -14, -12, -10, -8,
    -6, -4, -2, 0, 2, 4, 6, 8, 10, 12,
    14, 15, 17, 18, 19, 19, 20, 20
};

// Logo row offset, in step with the column offset.
constexpr std::int32_t kLogoY[] = {
    58,
    0, 1, 2, 3, 4, 5, 5, 6, 6, 7,
    7, 8, 8, 9, 9, 9, 9, 8, 8, 7,
    7, 6, 6, 5, 5, 4, 3, 2, 1, 0,
    -1, -2, -3, -4, -5, -5, -6, -6, -7, -7,
    -8, -8, -9, -9, -9, -9, -8, -8, -7, -7,
    -6, -6, -5, -5, -4, -3, -2, -1
};

// Layer 1 column offset. Elements 36 and 37 run 2, 3 against the fall (4, 2, 3, 1, 0) while
// their counterparts 75 and 76 keep the plain order -3, -2: the one place where the second
// half is not the first half negated.
constexpr std::int32_t kLayer1X[] = {
    78,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 8,
    9, 9, 10, 10, 11, 11, 11, 12, 12, 12,
    12, 12, 12, 11, 11, 11, 10, 10, 9, 9,
    8, 8, 7, 6, 5, 4, 2, 3, 1, 0,
    -1, -2, -3, -4, -5, -6, -7, -8, -8, -9,
    -9, -10, -10, -11, -11, -11, -12, -12, -12, -12,
    -12, -12, -11, -11, -11, -10, -10, -9, -9, -8,
    -8, -7, -6, -5, -4, -3, -2, -1
};

// Layer 1 row offset.
constexpr std::int32_t kLayer1Y[] = {
    76,
    0, 0, 1, 1, 2, 2, 2, 3, 3, 3,
    4, 4, 4, 5, 5, 5, 5, 6, 6, 6,
    6, 6, 6, 5, 5, 5, 5, 4, 4, 4,
    3, 3, 3, 2, 2, 2, 1, 1, 0, 0,
    -1, -1, -2, -2, -2, -3, -3, -3, -4, -4,
    -4, -5, -5, -5, -5, -6, -6, -6, -6, -6,
    -6, -5, -5, -5, -5, -4, -4, -4, -3, -3,
    -3, -2, -2, -2, -1, -1
};

// Layer 1 square side: constant.
constexpr std::int32_t kLayer1Size[] = {12, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};

// Layer 2 column offset.
constexpr std::int32_t kLayer2X[] = {
    150,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
    10, 11, 12, 13, 14, 15, 16, 17, 17, 18,
    18, 19, 19, 20, 20, 20, 21, 21, 21, 22,
    22, 22, 22, 23, 23, 23, 23, 23, 23, 23,
    23, 23, 23, 22, 22, 22, 22, 21, 21, 21,
    20, 20, 20, 19, 19, 18, 18, 17, 17, 16,
    15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
    5, 4, 3, 2, 1, 0, -1, -2, -3, -4,
    -5, -6, -7, -8, -9, -10, -11, -12, -13, -14,
    -15, -16, -17, -17, -18, -18, -19, -19, -20, -20,
    -20, -21, -21, -21, -22, -22, -22, -22, -23, -23,
    -23, -23, -23, -23, -23, -23, -23, -23, -22, -22,
    -22, -22, -21, -21, -21, -20, -20, -20, -19, -19,
    -18, -18, -17, -17, -16, -15, -14, -13, -12, -11,
    -10, -9, -8, -7, -6, -5, -4, -3, -2, -1
};

// Layer 2 row offset.
constexpr std::int32_t kLayer2Y[] = {
    124,
    0, 0, 1, 1, 2, 2, 3, 3, 4, 4,
    5, 5, 6, 6, 7, 7, 8, 8, 8, 9,
    9, 9, 10, 10, 10, 10, 10, 11, 11, 11,
    11, 11, 11, 11, 11, 11, 11, 10, 10, 10,
    10, 10, 9, 9, 9, 8, 8, 8, 7, 7,
    6, 6, 5, 5, 4, 4, 3, 3, 2, 2,
    1, 1, 0, 0, -1, -1, -2, -2, -3, -3,
    -4, -4, -5, -5, -6, -6, -7, -7, -8, -8,
    -8, -9, -9, -9, -10, -10, -10, -10, -10, -11,
    -11, -11, -11, -11, -11, -11, -11, -11, -11, -10,
    -10, -10, -10, -10, -9, -9, -9, -8, -8, -8,
    -7, -7, -6, -6, -5, -5, -4, -4, -3, -3,
    -2, -2, -1, -1
};

// Layer 2 square side: constant, three times layer 1's.
constexpr std::int32_t kLayer2Size[] = {12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12};

// Layer 3 column offset.
constexpr std::int32_t kLayer3X[] = {
    178,
    0, 2, 4, 6, 8, 10, 12, 14, 16, 18,
    20, 22, 24, 26, 28, 30, 32, 33, 34, 35,
    36, 37, 38, 39, 40, 41, 41, 42, 42, 42,
    43, 43, 43, 43, 44, 44, 44, 44, 44, 44,
    45, 45, 45, 45, 45, 45, 45, 45, 45, 45,
    44, 44, 44, 44, 44, 44, 43, 43, 43, 43,
    42, 42, 42, 41, 41, 40, 39, 38, 37, 36,
    35, 34, 33, 32, 30, 28, 26, 24, 22, 20,
    18, 16, 14, 12, 10, 8, 6, 4, 2, 0,
    -2, -4, -6, -8, -10, -12, -14, -16, -18, -20,
    -22, -24, -26, -28, -30, -32, -33, -34, -35, -36,
    -37, -38, -39, -40, -41, -41, -42, -42, -42, -43,
    -43, -43, -43, -44, -44, -44, -44, -44, -44, -45,
    -45, -45, -45, -45, -45, -45, -45, -45, -45, -44,
    -44, -44, -44, -44, -44, -43, -43, -43, -43, -42,
    -42, -42, -41, -41, -40, -39, -38, -37, -36, -35,
    -34, -33, -32, -30, -28, -26, -24, -22, -20, -18,
    -16, -14, -12, -10, -8, -6, -4, -2
};

// Layer 3 row offset. Both halves carry a pair against the swing: elements 36, 37 read 2, 3
// in the fall (4, 2, 3, 1, 0) and elements 75, 76 read -2, -3 in the rise (-4, -2, -3, -1).
constexpr std::int32_t kLayer3Y[] = {
    78,
    0, 1, 2, 3, 4, 5, 6, 7, 8, 8,
    9, 10, 10, 11, 11, 11, 12, 12, 12, 12,
    12, 12, 12, 12, 11, 11, 11, 10, 10, 9,
    8, 8, 7, 6, 5, 4, 2, 3, 1, 0,
    -1, -2, -3, -4, -5, -6, -7, -8, -8, -9,
    -10, -10, -11, -11, -11, -12, -12, -12, -12, -12,
    -12, -12, -12, -11, -11, -11, -10, -10, -9, -8,
    -8, -7, -6, -5, -4, -2, -3, -1
};

// Layer 3 square side: constant, three times layer 2's.
constexpr std::int32_t kLayer3Size[] = {12, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36};

// clang-format on

}  // namespace stored

template <std::size_t N>
constexpr bool CountMatchesStorage(const std::int32_t (&storage)[N]) {
    return storage[0] >= 0 && static_cast<std::size_t>(storage[0]) == N - 1;
}

constexpr std::int32_t Max(MotionTable t) {
    std::int32_t best = t.values[0];
    for (std::int32_t v : MotionValues(t)) best = v > best ? v : best;
    return best;
}

constexpr std::int32_t Min(MotionTable t) {
    std::int32_t best = t.values[0];
    for (std::int32_t v : MotionValues(t)) best = v < best ? v : best;
    return best;
}

// value occurs at exactly the elements first … last.
constexpr bool OnlyWithin(MotionTable t, std::int32_t value, std::int32_t first,
                          std::int32_t last) {
    for (std::int32_t i = 0; i < t.count; ++i) {
        if ((t.values[i] == value) != (i >= first && i <= last)) return false;
    }
    return true;
}

// value occurs at exactly the listed elements.
constexpr bool OnlyAt(MotionTable t, std::int32_t value, std::initializer_list<std::int32_t> at) {
    for (std::int32_t i = 0; i < t.count; ++i) {
        bool listed = false;
        for (std::int32_t j : at) listed = listed || j == i;
        if ((t.values[i] == value) != listed) return false;
    }
    return true;
}

// Element i + count / 2 is element i negated, except at the first-half elements listed.
constexpr bool SecondHalfNegated(MotionTable t, std::initializer_list<std::int32_t> except = {}) {
    if (t.count % 2 != 0) return false;
    const std::int32_t half = t.count / 2;
    for (std::int32_t i = 0; i < half; ++i) {
        bool excepted = false;
        for (std::int32_t j : except) excepted = excepted || j == i;
        if ((t.values[i + half] == -t.values[i]) == excepted) return false;
    }
    return true;
}

// Starts at 0 and the first change is a rise.
constexpr bool StartsAtZeroRising(MotionTable t) {
    if (t.values[0] != 0) return false;
    for (std::int32_t v : MotionValues(t)) {
        if (v != 0) return v > 0;
    }
    return false;
}

constexpr bool Constant(MotionTable t, std::int32_t value) {
    for (std::int32_t v : MotionValues(t)) {
        if (v != value) return false;
    }
    return true;
}

// Elements first … last rise by exactly `by` per element.
constexpr bool RisesBy(MotionTable t, std::int32_t by, std::int32_t first, std::int32_t last) {
    for (std::int32_t i = first; i < last; ++i) {
        if (t.values[i + 1] - t.values[i] != by) return false;
    }
    return true;
}

// Element mirror − i equals element i for i = 0 … last.
constexpr bool Mirrored(MotionTable t, std::int32_t mirror, std::int32_t last) {
    for (std::int32_t i = 0; i <= last; ++i) {
        if (t.values[mirror - i] != t.values[i]) return false;
    }
    return true;
}

// The table swings between its extremes and turns back only there, cyclically, except at the
// listed elements i, where the pair i, i + 1 runs against the swing (a turn there and back).
constexpr bool TurnsOnlyAtExtremesAnd(MotionTable t, std::initializer_list<std::int32_t> pairs) {
    const std::int32_t high = Max(t), low = Min(t);
    std::int32_t direction = 0;  // of the latest change: +1 or -1, 0 before the first
    std::int32_t againstTheSwing = 0;
    // Twice round, counting turns only on the second, so that every turn is seen with the
    // direction it turns from.
    for (std::int32_t k = 0; k < 2 * t.count; ++k) {
        const std::int32_t i = k % t.count;
        const std::int32_t step = t.values[(k + 1) % t.count] - t.values[i];
        if (step == 0) continue;
        const std::int32_t now = step > 0 ? 1 : -1;
        if (k >= t.count && direction != 0 && now != direction && t.values[i] != high &&
            t.values[i] != low) {
            bool listed = false;
            for (std::int32_t p : pairs) listed = listed || i == p || i == p + 1;
            if (!listed) return false;
            ++againstTheSwing;
        }
        direction = now;
    }
    return againstTheSwing == 2 * static_cast<std::int32_t>(pairs.size());
}

constexpr double Floor(double v) {
    const auto truncated = static_cast<double>(static_cast<std::int64_t>(v));
    return truncated > v ? truncated - 1 : truncated;
}

// Element i = 20 × cos(2π(i + ½) / 58) rounded to the nearest integer, and no sample lies
// near enough to a half for the rounding direction to matter.
constexpr bool LogoXFollowsCosine(MotionTable t) {
    for (std::int32_t i = 0; i < t.count; ++i) {
        const double exact = 20 * TRIGCos(2 * std::numbers::pi * (i + 0.5) / t.count);
        const double fraction = exact - Floor(exact);
        if (fraction > 0.5 - 1e-6 && fraction < 0.5 + 1e-6) return false;
        if (Floor(exact + 0.5) != t.values[i]) return false;
    }
    return true;
}

}  // namespace

constexpr MotionTable kLogoX = MotionTableOf(stored::kLogoX);
constexpr MotionTable kLogoY = MotionTableOf(stored::kLogoY);
constexpr MotionTable kLayerPaths[3][3] = {
    {MotionTableOf(stored::kLayer1X), MotionTableOf(stored::kLayer1Y),
     MotionTableOf(stored::kLayer1Size)},
    {MotionTableOf(stored::kLayer2X), MotionTableOf(stored::kLayer2Y),
     MotionTableOf(stored::kLayer2Size)},
    {MotionTableOf(stored::kLayer3X), MotionTableOf(stored::kLayer3Y),
     MotionTableOf(stored::kLayer3Size)},
};

namespace {
// Short names for the checks.
constexpr MotionTable k1X = kLayerPaths[0][0], k1Y = kLayerPaths[0][1], k1Size = kLayerPaths[0][2];
constexpr MotionTable k2X = kLayerPaths[1][0], k2Y = kLayerPaths[1][1], k2Size = kLayerPaths[1][2];
constexpr MotionTable k3X = kLayerPaths[2][0], k3Y = kLayerPaths[2][1], k3Size = kLayerPaths[2][2];
}  // namespace

static_assert(CountMatchesStorage(stored::kLogoX) && CountMatchesStorage(stored::kLogoY) &&
              CountMatchesStorage(stored::kLayer1X) && CountMatchesStorage(stored::kLayer1Y) &&
              CountMatchesStorage(stored::kLayer1Size) && CountMatchesStorage(stored::kLayer2X) &&
              CountMatchesStorage(stored::kLayer2Y) && CountMatchesStorage(stored::kLayer2Size) &&
              CountMatchesStorage(stored::kLayer3X) && CountMatchesStorage(stored::kLayer3Y) &&
              CountMatchesStorage(stored::kLayer3Size));

static_assert(kLogoX.count == 58 && kLogoY.count == 58);
static_assert(k1X.count == 78 && k1Y.count == 76 && k1Size.count == 12);
static_assert(k2X.count == 150 && k2Y.count == 124 && k2Size.count == 12);
static_assert(k3X.count == 178 && k3Y.count == 78 && k3Size.count == 12);

// Logo X: the cosine rule, its extremes and zeros, and the mirror 57 − i.
static_assert(LogoXFollowsCosine(kLogoX));
static_assert(Max(kLogoX) == 20 && OnlyAt(kLogoX, 20, {0, 1, 56, 57}));
static_assert(Min(kLogoX) == -20 && OnlyWithin(kLogoX, -20, 27, 30));
static_assert(OnlyAt(kLogoX, 0, {14, 43}));
static_assert(Mirrored(kLogoX, 57, 57));
static_assert(SecondHalfNegated(kLogoX));
static_assert(TurnsOnlyAtExtremesAnd(kLogoX, {}));

// Logo Y.
static_assert(Max(kLogoY) == 9 && OnlyWithin(kLogoY, 9, 13, 16));
static_assert(Min(kLogoY) == -9 && OnlyWithin(kLogoY, -9, 42, 45));
static_assert(OnlyAt(kLogoY, 0, {0, 29}));
static_assert(Mirrored(kLogoY, 29, 29));
static_assert(StartsAtZeroRising(kLogoY) && SecondHalfNegated(kLogoY));
static_assert(TurnsOnlyAtExtremesAnd(kLogoY, {}));

// Layer 1.
static_assert(Max(k1X) == 12 && OnlyWithin(k1X, 12, 17, 22));
static_assert(Min(k1X) == -12 && OnlyWithin(k1X, -12, 56, 61));
static_assert(OnlyAt(k1X, 0, {0, 39}));
static_assert(StartsAtZeroRising(k1X) && SecondHalfNegated(k1X, {36, 37}));
static_assert(TurnsOnlyAtExtremesAnd(k1X, {36}));
static_assert(Max(k1Y) == 6 && OnlyWithin(k1Y, 6, 17, 22));
static_assert(Min(k1Y) == -6 && OnlyWithin(k1Y, -6, 55, 60));
static_assert(OnlyAt(k1Y, 0, {0, 1, 38, 39}));
static_assert(StartsAtZeroRising(k1Y) && SecondHalfNegated(k1Y));
static_assert(TurnsOnlyAtExtremesAnd(k1Y, {}));
static_assert(Constant(k1Size, 4));

// Layer 2.
static_assert(Max(k2X) == 23 && OnlyWithin(k2X, 23, 33, 42));
static_assert(Min(k2X) == -23 && OnlyWithin(k2X, -23, 108, 117));
static_assert(OnlyAt(k2X, 0, {0, 75}));
static_assert(RisesBy(k2X, 1, 0, 17));
static_assert(StartsAtZeroRising(k2X) && SecondHalfNegated(k2X));
static_assert(TurnsOnlyAtExtremesAnd(k2X, {}));
static_assert(Max(k2Y) == 11 && OnlyWithin(k2Y, 11, 27, 36));
static_assert(Min(k2Y) == -11 && OnlyWithin(k2Y, -11, 89, 98));
static_assert(OnlyAt(k2Y, 0, {0, 1, 62, 63}));
static_assert(StartsAtZeroRising(k2Y) && SecondHalfNegated(k2Y));
static_assert(TurnsOnlyAtExtremesAnd(k2Y, {}));
static_assert(Constant(k2Size, 12) && k2Size.values[0] == 3 * k1Size.values[0]);

// Layer 3.
static_assert(Max(k3X) == 45 && OnlyWithin(k3X, 45, 40, 49));
static_assert(Min(k3X) == -45 && OnlyWithin(k3X, -45, 129, 138));
static_assert(OnlyAt(k3X, 0, {0, 89}));
static_assert(RisesBy(k3X, 2, 0, 16) && RisesBy(k3X, 1, 16, 25));
static_assert(StartsAtZeroRising(k3X) && SecondHalfNegated(k3X));
static_assert(TurnsOnlyAtExtremesAnd(k3X, {}));
static_assert(Max(k3Y) == 12 && OnlyWithin(k3Y, 12, 16, 23));
static_assert(Min(k3Y) == -12 && OnlyWithin(k3Y, -12, 55, 62));
static_assert(OnlyAt(k3Y, 0, {0, 39}));
static_assert(StartsAtZeroRising(k3Y) && SecondHalfNegated(k3Y));
static_assert(TurnsOnlyAtExtremesAnd(k3Y, {36, 75}));
static_assert(Constant(k3Size, 36) && k3Size.values[0] == 3 * k2Size.values[0]);

}  // namespace moire::motion
