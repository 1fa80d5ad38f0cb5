/*
 * Pins the exact pixels, counts and points given by the geometry calls: copying rectangles,
 * spreading steps, scaling, rotating and listing line points. The usual path is to build a small
 * image from character rows or consecutive numbers, run the call, and compare the result with a
 * written-out expectation or with a formula the test works out for itself. Results returned as raw
 * pointers go straight into owning wrappers, so an assertion that ends a test early still frees
 * them. For bad input the tests expect a null result or an untouched target, and where printing is
 * captured, exactly the stated text.
 */
#include "moire/img/blit_internal.h"
#include "moire/img/geometry.h"
#include "moire/img/img_owner.h"
#include "tests/support/capture.h"
#include "tests/support/owners.h"
#include "tests/support/picture.h"

#include <gtest/gtest.h>

#include "moire/util/owners.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Compared for equality with all the output of a call, so it demands exactly one report: a second
// one fails the test just as silence does.
constexpr const char* kReport = "IMG error\n";

using Image = moire::IMGOwner;

using Array = moire::Malloced<std::int32_t[]>;

// Small images are written as rows of characters: '.' is black (0), any other character is
// a pixel whose value is its character code, so 'A' is 0x41.
Image fromRows(const std::vector<std::string>& rows) {
    // The first row sets the width, so later rows must be at least as long. Rows of no characters
    // are allowed: {"", ""} gives an image 0 wide and 2 high, which the scale cases use.
    const auto h = static_cast<std::int32_t>(rows.size());
    // rows[0] does not exist for an empty list, so the height is tested first; {} gives a 0 × 0
    // image.
    const auto w = h == 0 ? 0 : static_cast<std::int32_t>(rows[0].size());
    Image image = BlankImage(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const char c = rows[y][x];
            IMGPutPixel(image.get(), x, y, c == '.' ? 0u : static_cast<std::uint32_t>(c));
        }
    return image;
}

// The inverse of fromRows for characters 33 to 126. Other non-zero values all become '?', so two
// different such pixels compare equal here; tests with numbered pixels use SameImage or
// IMGGetPixel instead. A 0-wide image still yields one empty string per row, which keeps its
// height visible in the comparison.
std::vector<std::string> toRows(const IMG* image) {
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < image->height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < image->width; ++x) {
            const std::uint32_t p = image->pixels[y * image->width + x];
            row += p == 0 ? '.' : (p > 32 && p < 127 ? static_cast<char>(p) : '?');
        }
        rows.push_back(row);
    }
    return rows;
}

// An image whose every pixel is distinct and non-zero, so any mix-up of positions shows.
Image numbered(std::int32_t w, std::int32_t h, std::uint32_t base = 1) {
    // The count w * h is taken in 32 bits, so this is for small images. Pixels run row by row from
    // base: with w = 7 and base 1000, pixel (2, 1) is 1009.
    Image image = BlankImage(w, h);
    for (std::int32_t i = 0; i < w * h; ++i)
        image->pixels[i] = base + static_cast<std::uint32_t>(i);
    return image;
}

// Copies the values out, so the result outlives the array, which stays with its owner. The array
// carries no length that this could check; n must not exceed what it holds.
std::vector<std::int32_t> arrayOf(const std::int32_t* a, std::size_t n) {
    return std::vector<std::int32_t>(a, a + n);
}

// --------------------------------------------------------------------------------------------
// Blit

// The blit's definition seen from the destination, for separate images and any sizes: pixel
// (x, y) takes offset (x − dx, y − dy) if that offset was asked for, when it lies in the source
// and is not black.
void referenceBlitByDestination(const IMG* s, IMG* d, std::int64_t sx, std::int64_t sy,
                                std::int64_t dx, std::int64_t dy, std::int64_t w, std::int64_t h) {
    // The work depends on the destination's size and not on w × h, so sizes near INT32_MAX cost
    // nothing extra.
    for (std::int64_t ty = 0; ty < d->height; ++ty)
        for (std::int64_t tx = 0; tx < d->width; ++tx) {
            // In 64 bits because tx - dx with dx = INT32_MIN is at least 2^31, and sx + k below
            // can go further still.
            const std::int64_t k = tx - dx, r = ty - dy;
            if (k < 0 || k >= w || r < 0 || r >= h) continue;
            const std::int64_t x = sx + k, y = sy + r;
            if (x < 0 || y < 0 || x >= s->width || y >= s->height) continue;
            const std::uint32_t p = s->pixels[y * s->width + x];
            if (p != 0) d->pixels[ty * d->width + tx] = p;
        }
}

// One blit on images written as character rows. expected is the whole destination afterwards, so
// pixels the blit must leave alone are checked along with those it writes.
struct BlitCase {
    const char* name;
    std::vector<std::string> source, destination;
    std::int32_t sx, sy, dx, dy, w, h;
    std::vector<std::string> expected;
};

// The expectations follow from treating each offset on its own. With sx = -2 and w = 4, offsets 0
// and 1 read columns -2 and -1 and copy nothing, while offsets 2 and 3 read A and B and land in
// columns 2 and 3, giving "..AB..". Clipping the source on the left therefore moves the start in
// the destination too.
TEST(Blit, GoldenCases) {
    const std::vector<std::string> white5 = {"WWWWW", "WWWWW", "WWWWW", "WWWWW", "WWWWW"};
    // clang-format off
    const BlitCase cases[] = {
        {"black middle is transparent", {"ABC", "D.E", "FGH"}, white5, 0, 0, 1, 1, 3, 3, {"WWWWW", "WABCW", "WDWEW", "WFGHW", "WWWWW"}},
        {"dx -2 drops two source columns", {"ABCDE"}, {"....."}, 0, 0, -2, 0, 5, 1, {"CDE.."}},
        {"dx at last column copies one", {"ABCDE"}, {"....."}, 0, 0, 4, 0, 5, 1, {"....A"}},
        {"sx near the source end copies two", {"ABCD"}, {"......"}, 2, 0, 0, 0, 5, 1, {"CD...."}},
        {"negative sx shifts the destination", {"ABCD"}, {"......"}, -2, 0, 0, 0, 4, 1, {"..AB.."}},
        {"negative sy shifts the destination", {"A", "B", "C"}, {".", ".", ".", "."}, 0, -1, 0, 0, 1, 3, {".", "A", "B", "."}},
        {"negative dy drops source rows", {"A", "B", "C"}, {".", ".", "."}, 0, 0, 0, -1, 1, 3, {"B", "C", "."}},
        {"bottom and right edges clip", {"AB", "CD"}, {"...", "..."}, 0, 0, 2, 1, 2, 2, {"...", "..A"}},
        {"source rectangle inside a larger source", {"ABCD", "EFGH", "IJKL"}, {"..", ".."}, 1, 1, 0, 0, 2, 2, {"FG", "JK"}},
        {"dx at destination width draws nothing", {"AB"}, {"..."}, 0, 0, 3, 0, 2, 1, {"..."}},
        {"dx + w below 0 draws nothing", {"AB"}, {"..."}, 0, 0, -3, 0, 2, 1, {"..."}},
        {"dx + w equal to 0 draws nothing", {"AB"}, {"..."}, 0, 0, -2, 0, 2, 1, {"..."}},
        {"sx at source width draws nothing", {"AB"}, {"..."}, 2, 0, 0, 0, 2, 1, {"..."}},
        {"dy at destination height draws nothing", {"A"}, {"."}, 0, 0, 0, 1, 1, 1, {"."}},
        {"zero width draws nothing", {"AB"}, {".."}, 0, 0, 0, 0, 0, 1, {".."}},
        {"negative height draws nothing", {"AB"}, {".."}, 0, 0, 0, 0, 2, -1, {".."}},
        {"wide row uses groups and a tail", {"ABCDEFGHIJK"}, {"xxxxxxxxxxxx"}, 0, 0, 1, 0, 11, 1, {"xABCDEFGHIJK"}},
        {"black inside a wide row", {"AB.DE.GH.JK"}, {"xxxxxxxxxxx"}, 0, 0, 0, 0, 11, 1, {"ABxDExGHxJK"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image s = fromRows(c.source), d = fromRows(c.destination);
        // A rectangle that is clipped away entirely, or has a zero or negative size, is an
        // ordinary empty blit and must print nothing.
        EXPECT_EQ(StdoutOf([&] { IMGBlit(s.get(), d.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h); }),
                  "");
        EXPECT_EQ(toRows(d.get()), c.expected);
        // The plain walk gets a destination of its own, since d already holds the first result and
        // would hide pixels the plain walk failed to write.
        Image p = fromRows(c.destination);
        IMGBlitPlain(s.get(), p.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        EXPECT_EQ(toRows(p.get()), c.expected) << "plain walk";
    }
}

// Values with only the high byte set, such as 0x01000000, would be lost by a test that looked at
// the lower 24 bits alone. The zero put at index 2 must leave the destination's 7 in place between
// copied neighbours.
TEST(Blit, OnlyZeroIsTransparent) {
    const std::uint32_t values[] = {0xFF000000u, 1u, 0x00FFFFFFu, 0xFFFFFFFFu, 0x01000000u};
    for (std::uint32_t v : values) {
        Image s = BlankImage(5, 1), d = BlankImage(5, 1);
        for (std::int32_t i = 0; i < 5; ++i) s->pixels[i] = v, d->pixels[i] = 7;
        s->pixels[2] = 0;
        IMGBlit(s.get(), d.get(), 0, 0, 0, 0, 5, 1);
        // arrayOf takes signed values, so both sides are converted the same way; 0xFFFFFFFF is
        // compared as -1 on each.
        EXPECT_EQ(arrayOf(reinterpret_cast<std::int32_t*>(d->pixels), 5),
                  (std::vector<std::int32_t>{
                      static_cast<std::int32_t>(v), static_cast<std::int32_t>(v), 7,
                      static_cast<std::int32_t>(v), static_cast<std::int32_t>(v)}))
            << std::hex << v;
    }
}

// Source and destination are one image, so the order of reads and writes decides the result.
// Moving "ABC.....EF" right by two writes A and B over columns 2 and 3 before they are read, so
// the C is lost and the pair repeats. In the upward case the black pixel beside C leaves the B
// that the previous row's copy had put... there one step earlier in place, giving "CB".
TEST(Blit, SameImageRunsInRowOrder) {
    struct SameCase {
        const char* name;
        std::vector<std::string> image;
        std::int32_t sx, sy, dx, dy, w, h;
        std::vector<std::string> expected;
    };
    // clang-format off
    const SameCase cases[] = {
        // Moving right inside one row reads pixels written earlier in the same call.
        {"right by one smears the first pixel", {"AB...."}, 0, 0, 1, 0, 5, 1, {"AAAAAA"}},
        {"right by two repeats a pair", {"ABC.....EF"}, 0, 0, 2, 0, 8, 1, {"ABABABABAB"}},
        {"right by four repeats a group", {"ABCD......EF"}, 0, 0, 4, 0, 8, 1, {"ABCDABCDABCD"}},
        {"left by one shifts", {"..ABCDEFGH"}, 2, 0, 1, 0, 8, 1, {".ABCDEFGHH"}},
        {"left by two shifts", {"..ABCDEFGH"}, 2, 0, 0, 0, 8, 1, {"ABCDEFGHGH"}},
        {"onto itself changes nothing", {"AB.CDEFGH"}, 0, 0, 0, 0, 9, 1, {"AB.CDEFGH"}},
        {"down by one smears the top row", {"AB", "..", "..", "CD"}, 0, 0, 0, 1, 2, 3, {"AB", "AB", "AB", "AB"}},
        {"up by one shifts", {"..", "AB", "C.", "DE"}, 0, 1, 0, 0, 2, 3, {"AB", "CB", "DE", "DE"}},
        {"diagonal down-right smears", {"A...", "....", "....", "...."}, 0, 0, 1, 1, 3, 3, {"A...", ".A..", "..A.", "...A"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each walk changes the image it reads from, so each needs a fresh copy of the start.
        Image fast = fromRows(c.image), plain = fromRows(c.image);
        IMGBlit(fast.get(), fast.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        IMGBlitPlain(plain.get(), plain.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        EXPECT_EQ(toRows(fast.get()), c.expected);
        EXPECT_EQ(toRows(plain.get()), c.expected) << "plain walk";
    }
}

// Positions and sizes at the 32-bit ends must clip without wrapping. For {3, 2, -2, -1, hi, hi},
// destination x takes source x + 5 and destination y takes source y + 3, so in a 6 × 5 source only
// column 5, rows 3 and 4, is reached, landing in column 0, rows 0 and 1.
TEST(Blit, ExtremePositionsAndSizesClip) {
    constexpr std::int32_t lo = INT32_MIN, hi = INT32_MAX;
    struct Extreme {
        std::int32_t sx, sy, dx, dy, w, h;
    };
    const Extreme cases[] = {
        {0, 0, 0, 0, hi, hi},         {0, 0, 2, 1, hi, hi},     {0, 0, 0, 0, lo, lo},
        {0, 0, hi, 0, 4, 4},          {0, 0, 0, hi, 4, 4},      {hi, 0, 0, 0, 4, 4},
        {0, hi, 0, 0, 4, 4},          {0, 0, lo, 0, 4, 4},      {0, 0, 0, lo, 4, 4},
        {lo, 0, 0, 0, 4, 4},          {0, lo, 0, 0, 4, 4},      {lo, lo, 0, 0, hi, hi},
        {0, 0, lo, lo, hi, hi},       {lo + 3, 0, 0, 0, hi, 2}, {0, 0, lo + 2, 0, hi, 2},
        {-3, -2, 0, 0, hi, hi},       {0, 0, -3, -2, hi, hi},   {hi - 1, 0, 0, 0, hi, 1},
        {0, 0, hi - 1, 0, hi, 1},     {2, 1, hi, hi, hi, hi},   {lo, lo, lo, lo, lo, lo},
        {hi, hi, hi, hi, hi, hi},     {-hi, 0, -hi, 0, hi, 3},  {3, 2, -2, -1, hi, hi},
        {1, 1, 1, 1, hi - 1, hi - 1}, {5, 0, 6, 0, lo, 4},      {0, 0, 0, 0, hi, lo},
    };
    Image source = numbered(6, 5);
    // Puts one black pixel at (1, 1), so that a clipped blit also has to skip a pixel in the right
    // place.
    source->pixels[7] = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << ' ' << c.sy << ' ' << c.dx << ' ' << c.dy << ' '
                                        << c.w << ' ' << c.h);
        // The destination holds 1000 to 1027 and the source at most 30, so each copied pixel can
        // be told from one left untouched.
        Image fast = numbered(7, 4, 1000), plain = numbered(7, 4, 1000);
        Image expected = numbered(7, 4, 1000);
        EXPECT_EQ(StdoutOf([&] {
                      IMGBlit(source.get(), fast.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
                      IMGBlitPlain(source.get(), plain.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
                  }),
                  "");
        // Works from the destination's 28 pixels; walking each offset asked for would never finish
        // with w and h at INT32_MAX.
        referenceBlitByDestination(source.get(), expected.get(), c.sx, c.sy, c.dx, c.dy, c.w, c.h);
        EXPECT_TRUE(SameImage(fast.get(), expected.get()));
        EXPECT_TRUE(SameImage(plain.get(), expected.get()));
    }
}

TEST(Blit, MissingImagesReportOnceAndDrawNothing) {
    Image good = numbered(3, 3);
    Image bare = BlankImage(INT32_MAX, INT32_MAX);  // too large: left without a pixel array
    // Stops the test if an array was made after all, because the calls below would then run a real
    // blit instead of the failure they are meant to show.
    ASSERT_EQ(bare->pixels, nullptr);
    Image target = BlankImage(3, 3);
    EXPECT_EQ(StdoutOf([&] { IMGBlit(nullptr, target.get(), 0, 0, 0, 0, 3, 3); }), kReport);
    EXPECT_EQ(StdoutOf([&] { IMGBlit(good.get(), nullptr, 0, 0, 0, 0, 3, 3); }), kReport);
    EXPECT_EQ(StdoutOf([&] { IMGBlit(bare.get(), target.get(), 0, 0, 0, 0, 3, 3); }), kReport);
    EXPECT_EQ(StdoutOf([&] { IMGBlit(good.get(), bare.get(), 0, 0, 0, 0, 3, 3); }), kReport);
    EXPECT_EQ(StdoutOf([&] { IMGBlitPlain(nullptr, target.get(), 0, 0, 0, 0, 3, 3); }), kReport);
    // The target was the destination of three of the failing calls and must still be entirely
    // black.
    EXPECT_EQ(toRows(target.get()), (std::vector<std::string>{"...", "...", "..."}));
    // Empty images with their arrays are not failures; there is just nothing to copy.
    Image empty = BlankImage(0, 0);
    EXPECT_EQ(StdoutOf([&] {
                  IMGBlit(empty.get(), target.get(), 0, 0, 0, 0, 3, 3);
                  IMGBlit(good.get(), empty.get(), 0, 0, 0, 0, 3, 3);
              }),
              "");
}

// --------------------------------------------------------------------------------------------
// Spread

std::vector<std::int32_t> spread(std::int32_t a, std::int32_t b) {
    // A refused request becomes an empty vector, which cannot be mistaken for a result, since a
    // real one has at least one entry.
    Array counts(IMGSpread(a, b));
    if (!counts) return {};
    // The returned array does not state its length, so it is worked out here as the smaller
    // magnitude plus one. Taking llabs widens first, since the magnitude of INT32_MIN does not fit
    // in 32 bits.
    const std::int64_t small = std::min(std::llabs(a), std::llabs(b));
    return arrayOf(counts.get(), static_cast<std::size_t>(small + 1));
}

// Signs and argument order make no difference: (3, 6), (-6, 3) and (6, -3) all give {2, 2, 2, 1}.
// The counts add up to the larger magnitude plus one.
TEST(Spread, Examples) {
    struct SpreadCase {
        std::int32_t a, b;
        std::vector<std::int32_t> expected;
    };
    const SpreadCase cases[] = {
        {3, 6, {2, 2, 2, 1}}, {5, 2, {3, 2, 1}},     {4, 4, {1, 1, 1, 1, 1}},
        {0, 0, {1}},          {-6, 3, {2, 2, 2, 1}}, {6, -3, {2, 2, 2, 1}},
        {0, 5, {6}},          {-7, 0, {8}},          {1, 1, {1, 1}},
        {5, 1, {5, 1}},       {7, 3, {3, 2, 2, 1}},  {3, 7, {3, 2, 2, 1}},
        {-2, -5, {3, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(spread(c.a, c.b), c.expected);
    }
}

// Step t of 0..big falls in entry t * small / big, rounded down. For 5 and 2 the steps 0 to 5 fall
// in entries 0, 0, 0, 1, 1, 2, which gives {3, 2, 1}.
TEST(Spread, MatchesTheClosedFormOverAGrid) {
    for (std::int32_t a = -3; a <= 40; ++a)
        for (std::int32_t b = 0; b <= 40; ++b) {
            const std::int64_t big = std::max(std::llabs(a), std::llabs(b));
            const std::int64_t small = std::min(std::llabs(a), std::llabs(b));
            std::vector<std::int32_t> expected(static_cast<std::size_t>(small + 1), 0);
            // Both magnitudes are 0 here and the formula would divide by zero; the single step 0
            // gives a single count of 1.
            if (big == 0)
                expected[0] = 1;
            else
                for (std::int64_t t = 0; t <= big; ++t) ++expected[t * small / big];
            ASSERT_EQ(spread(a, b), expected) << a << ", " << b;
        }
}

// The cases fail on either side of the limit: {hi, 0} needs one entry holding 2^31, and {hi, hi}
// needs 2^31 entries of 1. Refusal is a null result with no report, unlike a refused scale.
TEST(Spread, CountsThatDoNotFitAreRefused) {
    constexpr std::int32_t lo = INT32_MIN, hi = INT32_MAX;
    // big + 1, a count of 2^31, or 2^31 entries: none fits a signed 32-bit value.
    const std::int32_t cases[][2] = {{hi, 0},  {lo, 0},  {0, lo}, {lo, 1},
                                     {lo, lo}, {hi, hi}, {lo, hi}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1]);
        EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(Array(IMGSpread(c[0], c[1])), nullptr); }), "");
    }
}

// --------------------------------------------------------------------------------------------
// Scale

TEST(Scale, GoldenCases) {
    // Growing and shrinking pick source pixels by different rules. Growing 2 columns to 5 takes i
    // * 2 / 5, so 0, 0, 0, 1, 1 and "AAABB"; shrinking 4 to 2 takes the last column of each share,
    // 1 and 3. Rows that shrink take the first row of their share instead, unless the columns
    // shrink too: 4x4 to 4x2 keeps rows 0 and 2, to 2x2 rows 1 and 3.
    struct ScaleCase {
        const char* name;
        std::vector<std::string> source;
        std::int32_t w, h;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> grid4 = {"ABCD", "EFGH", "IJKL", "MNOP"};
    const ScaleCase cases[] = {
        {"2x1 to 5x1 repeats", {"AB"}, 5, 1, {"AAABB"}},
        {"2x1 to 1x1 keeps the last column", {"AB"}, 1, 1, {"B"}},
        {"1x2 to 2x1 keeps the first row", {"A", "B"}, 2, 1, {"AA"}},
        {"1x2 to 1x1 keeps the first row", {"A", "B"}, 1, 1, {"A"}},
        {"4x4 to 2x2 keeps columns and rows 1, 3", grid4, 2, 2, {"FH", "NP"}},
        {"4x4 to 4x2 keeps rows 0, 2", grid4, 4, 2, {"ABCD", "IJKL"}},
        {"4x4 to 2x4 keeps columns 1, 3", grid4, 2, 4, {"BD", "FH", "JL", "NP"}},
        {"4x4 to 3x3 backward", grid4, 3, 3, {"FGH", "JKL", "NOP"}},
        {"4x4 to 6x3 forward rows", grid4, 6, 3, {"AABCCD", "IIJKKL", "MMNOOP"}},
        {"2x2 to 3x5 both grow", {"AB", "CD"}, 3, 5, {"AAB", "AAB", "AAB", "CCD", "CCD"}},
        {"same size copies", {"AB.", "C.D"}, 3, 2, {"AB.", "C.D"}},
        {"to 0x0", {"AB"}, 0, 0, {}},
        {"to 0 columns", {"AB", "CD"}, 0, 2, {"", ""}},
        {"0-wide source stays black", {"", ""}, 3, 2, {"...", "..."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image s = fromRows(c.source);
        Image r;
        EXPECT_EQ(StdoutOf([&] { r = Image(IMGScale(s.get(), c.w, c.h)); }), "");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->width, c.w);
        EXPECT_EQ(r->height, c.h);
        // Even a 0 × 0 result must have a pixel array, since a null one marks a failed image.
        EXPECT_NE(r->pixels, nullptr);
        EXPECT_EQ(toRows(r.get()), c.expected);
    }
}

// Each source pixel has its own number, so a wrong row or column cannot pass by chance. Target
// sizes of 0 are included; the innermost loop then does not run, and its divisions by nw and nh
// are never reached with 0.
TEST(Scale, MatchesTheClosedFormOverAGrid) {
    auto ceilDiv = [](std::int32_t n, std::int32_t d) { return (n + d - 1) / d; };
    for (std::int32_t w = 1; w <= 8; ++w)
        for (std::int32_t h = 1; h <= 7; ++h) {
            Image source = numbered(w, h);
            for (std::int32_t nw = 0; nw <= 11; ++nw)
                for (std::int32_t nh = 0; nh <= 10; ++nh) {
                    Image r(IMGScale(source.get(), nw, nh));
                    ASSERT_NE(r, nullptr);
                    for (std::int32_t j = 0; j < nh; ++j)
                        for (std::int32_t i = 0; i < nw; ++i) {
                            // When shrinking, column i is the last one that starts before the end
                            // of its share: for 4 to 3, ceil(4 / 3) - 1 = 1, then 2, then 3.
                            const std::int32_t col =
                                nw >= w ? i * w / nw : ceilDiv((i + 1) * w, nw) - 1;
                            // The row rule depends on the width as well. Shrinking 4 rows to 3
                            // takes rows 0, 2, 3 when the width is kept or grows, but 1, 2, 3 when
                            // the width shrinks. Treating the two axes as independent would break
                            // this.
                            const std::int32_t row = nh >= h   ? j * h / nh
                                                     : nw >= w ? ceilDiv(j * h, nh)
                                                               : ceilDiv((j + 1) * h, nh) - 1;
                            ASSERT_EQ(IMGGetPixel(r.get(), i, j), source->pixels[row * w + col])
                                << w << 'x' << h << " -> " << nw << 'x' << nh << " at " << i << ','
                                << j;
                        }
                }
        }
}

// 65536 × 65536 is 2^32, which wraps to 0 in 32 bits and would pass for an empty image if the
// count were not taken wider.
TEST(Scale, BadArgumentsReportOnce) {
    Image source = numbered(2, 2);
    Image bare = BlankImage(INT32_MAX, INT32_MAX);
    struct Bad {
        const char* name;
        const IMG* source;
        std::int32_t w, h;
    };
    const Bad cases[] = {
        {"null source", nullptr, 2, 2},
        {"source without pixels", bare.get(), 2, 2},
        {"negative width", source.get(), -1, 2},
        {"negative height", source.get(), 2, -1},
        {"most negative width", source.get(), INT32_MIN, 2},
        {"result too large to allocate", source.get(), INT32_MAX, INT32_MAX},
        {"result count past 32 bits", source.get(), 65536, 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(Image(IMGScale(c.source, c.w, c.h)), nullptr); }),
                  kReport);
    }
}

// --------------------------------------------------------------------------------------------
// Rotate

TEST(Rotate, SineTableIsTheRoundedQ15SineBarTenEntries) {
    // The count is asserted first because the loop reads entries 0 to 1023. The listed entries
    // override the rounded sine: it gives 32767 at 256, but the table must hold 32766. They keep
    // the sine's symmetry: 129 and 383 mirror each other around 256, and 641, half a turn after
    // 129, holds its negative.
    ASSERT_EQ(IMGSineTable.count, 1024);
    const std::vector<std::pair<int, int>> exceptions = {
        {256, 32766}, {768, -32766}, {129, 23312},  {383, 23312},  {183, 29535},
        {329, 29535}, {641, -23312}, {895, -23312}, {695, -29535}, {841, -29535}};
    for (int i = 0; i < 1024; ++i) {
        long expected = std::lround(32767.0 * std::sin(2.0 * std::numbers::pi * i / 1024.0));
        for (const auto& [index, value] : exceptions)
            if (index == i) expected = value;
        ASSERT_EQ(IMGSineTable.entries[i], expected) << i;
    }
}

// Width and height grow separately, so the height goes from 3 to 4 in every case. The sizes fall
// slightly short of the true diagonal: 640 gives 904, where 640 × √2 rounded down would be 905.
TEST(Rotate, ResultSizes) {
    const std::int32_t sizes[][2] = {{16, 22}, {100, 141}, {640, 904}, {400, 565},
                                     {0, 0},   {1, 1},     {2, 2},     {3, 4}};
    for (const auto& s : sizes) {
        Image source = BlankImage(s[0], 3);
        Image r(IMGRotate(source.get(), 100));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->width, s[1]) << s[0];
        EXPECT_EQ(r->height, 4);
    }
}

TEST(Rotate, WideSourcesKeepTheTrueSizeOrAreRefused) {
    // 23175 × 92667 no longer fits 32 bits: the size is taken at its true value.
    Image wide = numbered(23175, 1);
    Image r;
    EXPECT_EQ(StdoutOf([&] { r = Image(IMGRotate(wide.get(), 512)); }), "");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 32769);
    // The centres are 32769 / 2 = 16384 in the result and 23175 / 2 = 11587 in the source; a size
    // that had wrapped would move them.
    EXPECT_EQ(r->height, 1);
    // At 512 the one result row reads the source row at offsets n - 1 right of the centre.
    EXPECT_EQ(IMGGetPixel(r.get(), 16384, 0), wide->pixels[11587]);
    EXPECT_EQ(IMGGetPixel(r.get(), 16384 + 5, 0), wide->pixels[11587 + 4]);
    // A result width past 32 bits cannot be made at all.
    Image huge = BlankImage(INT32_MAX, 0);
    // With height 0 the image has no pixels to store, so it does get an array. The refusal below
    // therefore comes from the result's width, about 3.04 billion, and not from a source without
    // pixels.
    ASSERT_NE(huge->pixels, nullptr);
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(Image(IMGRotate(huge.get(), 0)), nullptr); }), kReport);
}

TEST(Rotate, UprightShiftsPositiveOffsetsByOne) {
    Image source = numbered(16, 16);
    Image r(IMGRotate(source.get(), 512));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->width, 22);
    // Offsets 0 and 1 from the centre both read the source's centre, and each later one reads one
    // pixel short of its own distance. Result columns 11 and 12 both show source column 8.
    auto shifted = [](std::int32_t n) { return n >= 1 ? n - 1 : n; };
    for (std::int32_t y = 0; y < 22; ++y)
        for (std::int32_t x = 0; x < 22; ++x) {
            // u and v run from -3 to 17 over a 16 × 16 source, so the comparison also covers the
            // border, where IMGGetPixel is asked for positions outside the source.
            const std::int32_t u = 8 + shifted(x - 11), v = 8 + shifted(y - 11);
            EXPECT_EQ(IMGGetPixel(r.get(), x, y), IMGGetPixel(source.get(), u, v)) << x << ',' << y;
        }
    EXPECT_EQ(IMGGetPixel(r.get(), 11, 11), IMGGetPixel(source.get(), 8, 8));
}

TEST(Rotate, AnglesTurnAsOnScreen) {
    // A marker 5 pixels above the centre of the source, and where each angle puts it.
    Image source = BlankImage(16, 16);
    IMGPutPixel(source.get(), 8, 3, 0xABCDEF);
    struct Turn {
        std::int32_t angle, x, y;
    };
    // With the result's centre at (11, 11), angle 512 keeps the marker above it and 0 puts it
    // below. Going up from 0 the marker moves from below to the right, above and left, so growing
    // angles turn counter-clockwise on screen.
    const Turn turns[] = {{0, 11, 16}, {256, 16, 11}, {512, 11, 6}, {768, 6, 11}};
    for (const auto& t : turns) {
        Image r(IMGRotate(source.get(), t.angle));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(IMGGetPixel(r.get(), t.x, t.y), 0xABCDEFu) << t.angle;
    }
}

// Negative angles must wrap upwards, where C++'s % would leave -1 as -1. For example -5420 plus
// six turns of 1024 is 724, and INT32_MIN is a whole number of turns, so it equals 0.
TEST(Rotate, AnglesAreTakenModuloATurn) {
    Image source = numbered(7, 5);
    const std::int32_t same[][2] = {
        {1024, 0},         {-512, 512},           {-1, 1023}, {2048 + 77, 77}, {INT32_MIN, 0},
        {INT32_MAX, 1023}, {-1024 * 5 - 300, 724}};
    for (const auto& s : same) {
        Image a(IMGRotate(source.get(), s[0])), b(IMGRotate(source.get(), s[1]));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(SameImage(a.get(), b.get())) << s[0] << " vs " << s[1];
    }
    // Shows that the angle matters for this source; otherwise the comparisons above would also
    // pass if every angle gave the same image.
    Image upright(IMGRotate(source.get(), 512)), turned(IMGRotate(source.get(), 0));
    EXPECT_FALSE(IMGEqual(upright.get(), turned.get()));
}

TEST(Rotate, BadSourcesReportOnce) {
    Image bare = BlankImage(INT32_MAX, INT32_MAX);
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(Image(IMGRotate(nullptr, 0)), nullptr); }), kReport);
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(Image(IMGRotate(bare.get(), 0)), nullptr); }), kReport);
}

// --------------------------------------------------------------------------------------------
// Line points

std::vector<std::int32_t> line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    // Element 0 is the number of values that follow, two per point, and not the number of points.
    // It is dropped here, and a refused line becomes an empty vector.
    Array points(IMGLinePoints(x0, y0, x1, y1));
    if (!points) return {};
    return arrayOf(points.get() + 1, static_cast<std::size_t>(points[0]));
}

// The points are not always the nearest ones to the ideal line: from (0, 0) to (5, 2) the second
// point is (1, 1), although the line's height there is only 0.4. Swapping the axes or reversing a
// direction mirrors the pattern, as 2, 5 and -4, -2 show.
TEST(LinePoints, Examples) {
    struct LineCase {
        std::int32_t x0, y0, x1, y1;
        std::vector<std::int32_t> expected;  // x, y of each point
    };
    const LineCase cases[] = {
        {0, 0, 4, 2, {0, 0, 1, 1, 2, 1, 3, 2, 4, 2}},
        {0, 0, 5, 2, {0, 0, 1, 1, 2, 1, 3, 1, 4, 2, 5, 2}},
        {0, 0, 2, 5, {0, 0, 1, 1, 1, 2, 1, 3, 2, 4, 2, 5}},
        {3, 3, 3, 3, {3, 3}},
        {0, 0, 1, 0, {0, 0, 1, 0}},
        {0, 0, -3, 0, {0, 0, -1, 0, -2, 0, -3, 0}},
        {0, 0, 4, 4, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}},
        {0, 0, 0, -2, {0, 0, 0, -1, 0, -2}},
        {0, 0, -4, -2, {0, 0, -1, -1, -2, -1, -3, -2, -4, -2}},
        {10, 5, 6, 7, {10, 5, 9, 6, 8, 6, 7, 7, 6, 7}},
        {0, 0, 1, 1, {0, 0, 1, 1}},
        {0, 0, 2, 1, {0, 0, 1, 1, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << ',' << c.y0 << " -> " << c.x1 << ',' << c.y1);
        Array points(IMGLinePoints(c.x0, c.y0, c.x1, c.y1));
        ASSERT_NE(points, nullptr);
        // Checked on its own because line() trusts this number for how much to read. Five points
        // give 10.
        EXPECT_EQ(points[0], static_cast<std::int32_t>(c.expected.size()));
        EXPECT_EQ(line(c.x0, c.y0, c.x1, c.y1), c.expected);
    }
}

TEST(LinePoints, EveryLineIsConnectedFromStartToEnd) {
    for (std::int32_t x1 = -9; x1 <= 9; ++x1)
        for (std::int32_t y1 = -9; y1 <= 9; ++y1) {
            SCOPED_TRACE(testing::Message() << x1 << ',' << y1);
            const auto p = line(2, -1, x1, y1);
            // One point per step along the longer axis, plus the start: ending at (-9, 9) the
            // spans are 11 and 10, so 12 points and 24 values.
            const std::size_t n =
                static_cast<std::size_t>(std::max(std::abs(x1 - 2), std::abs(y1 + 1))) + 1;
            ASSERT_EQ(p.size(), 2 * n);
            EXPECT_EQ(p[0], 2);
            EXPECT_EQ(p[1], -1);
            EXPECT_EQ(p[p.size() - 2], x1);
            EXPECT_EQ(p[p.size() - 1], y1);
            // i is the x of a point, so i - 2 is the previous x and i - 1 the previous y. Neither
            // may change by more than 1, which leaves no gaps in the line.
            for (std::size_t i = 2; i < p.size(); i += 2) {
                EXPECT_LE(std::abs(p[i] - p[i - 2]), 1);
                EXPECT_LE(std::abs(p[i + 1] - p[i - 1]), 1);
            }
        }
}

TEST(LinePoints, ExtremeEndsStayDefined) {
    constexpr std::int32_t lo = INT32_MIN, hi = INT32_MAX;
    // The walk steps once past the last point; next to the 32-bit ends that must not wrap.
    EXPECT_EQ(line(hi - 2, lo, hi, lo + 1),
              (std::vector<std::int32_t>{hi - 2, lo, hi - 1, lo + 1, hi, lo + 1}));
    EXPECT_EQ(line(lo + 1, hi, lo, hi), (std::vector<std::int32_t>{lo + 1, hi, lo, hi}));
    // Spans whose count 2M + 2 leaves a signed 32-bit value are refused.
    const std::int32_t tooLong[][4] = {{lo, 0, hi, 0},
                                       {0, lo, 0, hi},
                                       {hi, hi, lo, lo},
                                       {0, 0, 1073741823, 0},
                                       {0, 0, 5, -1073741823}};
    // The shortest of these spans is M = 1073741823, where 2M + 2 is exactly 2^31; one step less
    // gives 2147483646, which still fits.
    for (const auto& t : tooLong)
        EXPECT_EQ(Array(IMGLinePoints(t[0], t[1], t[2], t[3])), nullptr)
            << t[0] << ',' << t[1] << " -> " << t[2] << ',' << t[3];
}

// The walk gives the array's points one at a time, and refuses the lines the array refuses by
// their size: near and at the 32-bit ends and in every direction around a point (the pixel
// budget's line is drawn in test_budget.cpp).
TEST(LinePoints, TheWalkGivesTheArraysPoints) {
    // Collects the walk in the same form as line(), with an empty vector for a refused line, so
    // refusals and points can be compared in one expectation.
    const auto walked = [](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        std::vector<std::int32_t> points;
        IMGLINEWALK walk;
        if (!IMGLineWalkBegin(&walk, x0, y0, x1, y1)) return points;
        std::int32_t x = 0, y = 0;
        while (IMGLineWalkNext(&walk, &x, &y)) {
            points.push_back(x);
            points.push_back(y);
        }
        // Once finished, the walk must keep answering false, so an extra call cannot restart it or
        // yield another point.
        EXPECT_FALSE(IMGLineWalkNext(&walk, &x, &y)) << "the walk went on past its end";
        return points;
    };
    constexpr std::int32_t lo = INT32_MIN, hi = INT32_MAX;
    std::vector<std::array<std::int32_t, 4>> lines = {
        {hi - 2, lo, hi, lo + 1}, {lo + 1, hi, lo, hi}, {lo, 0, hi, 0}, {0, 0, 1073741823, 0},
        {0, 0, 5, -1073741823},   {10, 5, 6, 7},        {3, 3, 3, 3},   {0, 0, 9, 4}};
    // Ends on all sides of (1, -2) cover each direction and slope sign, and the start itself, a
    // line of one point.
    for (std::int32_t x1 = -5; x1 <= 5; ++x1)
        for (std::int32_t y1 = -5; y1 <= 5; ++y1) lines.push_back({1, -2, x1, y1});
    for (const auto& l : lines) {
        SCOPED_TRACE(testing::Message() << l[0] << ',' << l[1] << " -> " << l[2] << ',' << l[3]);
        EXPECT_EQ(walked(l[0], l[1], l[2], l[3]), line(l[0], l[1], l[2], l[3]));
    }
}

}  // namespace
