// The blit's fast walks and its row form, held against the plain pixel-by-pixel walk. The
// golden cases of the blit itself live in test_geometry.cpp.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "moire/img/blit.h"
#include "moire/img/blit_internal.h"
#include "moire/img/img_owner.h"
#include "tests/support/capture.h"
#include "tests/support/picture.h"

namespace {

using Image = moire::IMGOwner;

Image copyOf(const IMG* image) {
    return Image(IMGCopy(image));
}

const char* nameOf(IMGBLITWALK walk) {
    switch (walk) {
        case IMGBLITWALK::plain:
            return "plain";
        case IMGBLITWALK::sse2:
            return "sse2";
        case IMGBLITWALK::avx512:
            return "avx512";
    }
    return "?";
}

// Runs body once under each walk this processor has, then puts the walk in use back. The plain
// and SSE2 walks run everywhere; a walk that was taken must be the one in use, or the body
// would test another.
template <typename F>
void forEachWalk(F&& body) {
    const IMGBLITWALK before = IMGBlitWalk();
    for (IMGBLITWALK walk : {IMGBLITWALK::plain, IMGBLITWALK::sse2, IMGBLITWALK::avx512}) {
        SCOPED_TRACE(nameOf(walk));
        if (!IMGBlitUseWalk(walk)) {
            EXPECT_EQ(walk, IMGBLITWALK::avx512);
            continue;
        }
        EXPECT_EQ(IMGBlitWalk(), walk);
        if (IMGBlitWalk() == walk) body();
    }
    IMGBlitUseWalk(before);
}

// The blit's definition, offset by offset: (k, r) is copied when both ends lie in their
// images and the source pixel is not black, in row order, each pixel read just before its
// destination is written. Only for moderate sizes: it walks every offset asked for.
void referenceBlit(const IMG* s, IMG* d, std::int64_t sx, std::int64_t sy, std::int64_t dx,
                   std::int64_t dy, std::int64_t w, std::int64_t h) {
    for (std::int64_t r = 0; r < h; ++r)
        for (std::int64_t k = 0; k < w; ++k) {
            const std::int64_t x = sx + k, y = sy + r, tx = dx + k, ty = dy + r;
            if (x < 0 || y < 0 || x >= s->width || y >= s->height) continue;
            if (tx < 0 || ty < 0 || tx >= d->width || ty >= d->height) continue;
            const std::uint32_t p = s->pixels[y * s->width + x];
            if (p != 0) d->pixels[ty * d->width + tx] = p;
        }
}

class Random {
  public:
    explicit Random(std::uint32_t seed) : rng_(seed) {}
    std::int32_t operator()(std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng_);
    }
    // Mostly non-black pixels, a quarter black, and the high byte set now and then: only 0
    // is transparent.
    void paint(IMG* image) {
        for (std::int32_t i = 0; i < image->width * image->height; ++i) {
            const std::int32_t kind = (*this)(0, 7);
            image->pixels[i] = kind < 2    ? 0u
                               : kind == 2 ? 0xFF000000u
                                           : static_cast<std::uint32_t>((*this)(1, INT32_MAX));
        }
    }

  private:
    std::mt19937 rng_;
};

// Same-image blits are where a group walk could part from the plain one: a group must not
// read what an earlier group of the same row wrote. Widths span several groups of 8 and odd
// tails; the plain walk is the judge.
TEST(BlitWalks, SameImageMovesMatchThePlainWalk) {
    struct Move {
        std::int32_t sx, sy, dx, dy, w, h;
    };
    const Move moves[] = {
        {0, 0, 1, 0, 30, 2},  {0, 0, 3, 0, 29, 1},   {0, 0, 8, 0, 24, 2}, {0, 0, 9, 0, 23, 1},
        {1, 0, 0, 0, 31, 2},  {5, 0, 0, 0, 27, 3},   {9, 1, 1, 1, 23, 2}, {0, 0, 0, 0, 32, 4},
        {0, 0, 0, 1, 32, 3},  {0, 1, 0, 0, 32, 3},   {2, 0, 0, 1, 17, 3}, {0, 1, 3, 0, 13, 3},
        {7, 2, -3, 0, 40, 9}, {-5, 0, 0, 0, 40, 4},  {0, 0, 0, 0, 8, 8},  {3, 0, 4, 0, 8, 1},
        {4, 0, 3, 0, 8, 1},   {0, 0, 31, 3, 40, 40},
    };
    Random random(7);
    Image start = BlankImage(32, 4);
    random.paint(start.get());
    forEachWalk([&] {
        for (const Move& m : moves) {
            SCOPED_TRACE(testing::Message() << m.sx << ' ' << m.sy << ' ' << m.dx << ' ' << m.dy
                                            << ' ' << m.w << ' ' << m.h);
            Image fast = copyOf(start.get()), plain = copyOf(start.get());
            IMGBlit(fast.get(), fast.get(), m.sx, m.sy, m.dx, m.dy, m.w, m.h);
            IMGBlitPlain(plain.get(), plain.get(), m.sx, m.sy, m.dx, m.dy, m.w, m.h);
            ASSERT_TRUE(SameImage(fast.get(), plain.get()));
        }
    });
}

// Any rectangle, clipped at any edge, between separate images or within one: every walk
// gives what the plain walk gives, and the plain walk what the definition gives.
TEST(BlitWalks, RandomRectanglesMatchThePlainWalkAndTheDefinition) {
    forEachWalk([] {
        Random random(20240611);
        for (int round = 0; round < 3000; ++round) {
            Image source = BlankImage(random(0, 40), random(0, 9));
            Image target = BlankImage(random(0, 44), random(0, 9));
            random.paint(source.get());
            random.paint(target.get());
            const bool sameImage = round % 3 == 0;
            if (sameImage) target = copyOf(source.get());
            Image plain = copyOf(target.get()), expected = copyOf(target.get());
            const std::int32_t sx = random(-12, 44), sy = random(-5, 11);
            const std::int32_t dx = random(-12, 48);
            // Same-row blits in one image are where the walks could part; ask for them often.
            const std::int32_t dy = sameImage && random(0, 1) ? sy : random(-5, 11);
            const std::int32_t w = random(-2, 44), h = random(-2, 12);
            SCOPED_TRACE(testing::Message()
                         << "round " << round << " same " << sameImage << " at " << sx << ' ' << sy
                         << ' ' << dx << ' ' << dy << ' ' << w << ' ' << h);
            IMGBlit(sameImage ? target.get() : source.get(), target.get(), sx, sy, dx, dy, w, h);
            IMGBlitPlain(sameImage ? plain.get() : source.get(), plain.get(), sx, sy, dx, dy, w, h);
            referenceBlit(sameImage ? expected.get() : source.get(), expected.get(), sx, sy, dx, dy,
                          w, h);
            ASSERT_TRUE(SameImage(target.get(), plain.get()));
            ASSERT_TRUE(SameImage(plain.get(), expected.get()));
        }
    });
}

// Every width from one pixel to past two groups of 8, the row ending at the last pixel of the
// destination's array or followed by pixels that must stay: a row's last few pixels are where
// the walks differ most (one at a time, or a group with the lanes past the row switched off).
TEST(BlitWalks, EveryRowWidthMatchesThePlainWalkUpToTheArrayEnd) {
    forEachWalk([] {
        Random random(314);
        for (std::int32_t w = 1; w <= 19; ++w) {
            for (std::int32_t dx : {0, 3}) {
                SCOPED_TRACE(testing::Message() << "width " << w << " at " << dx);
                Image source = BlankImage(w, 3), target = BlankImage(w + 3, 3);
                random.paint(source.get());
                random.paint(target.get());
                Image plain = copyOf(target.get());
                IMGBlit(source.get(), target.get(), 0, 0, dx, 0, w, 3);
                IMGBlitPlain(source.get(), plain.get(), 0, 0, dx, 0, w, 3);
                ASSERT_TRUE(SameImage(target.get(), plain.get()));
            }
        }
    });
}

// What IMGBlitRow promises: one IMGBlit per position, in order, positions past the 32-bit
// range drawing nothing.
void rowByOneBlitEach(const IMG* source, IMG* destination, const std::vector<IMGBLITFROM>& from,
                      std::int32_t dx, std::int32_t dy, std::int32_t step, std::int32_t w,
                      std::int32_t h) {
    for (std::size_t i = 0; i < from.size(); ++i) {
        const std::int64_t x = std::int64_t{dx} + static_cast<std::int64_t>(i) * step;
        if (x < INT32_MIN || x > INT32_MAX) continue;
        IMGBlitPlain(source, destination, from[i].sx, from[i].sy, static_cast<std::int32_t>(x), dy,
                     w, h);
    }
}

TEST(BlitRow, EqualsOneBlitPerPositionInOrder) {
    forEachWalk([] {
        Random random(4711);
        for (int round = 0; round < 3000; ++round) {
            // Glyph-sized rows (8 × 8 cells side by side) half the time, anything else otherwise.
            const bool glyphs = round % 2 == 0;
            Image source = BlankImage(random(0, 48), random(0, 24));
            Image target = BlankImage(random(0, 72), random(0, 24));
            random.paint(source.get());
            random.paint(target.get());
            const bool sameImage = round % 5 == 0;
            if (sameImage) target = copyOf(source.get());
            Image plain = copyOf(target.get());
            const std::int32_t w = glyphs ? 8 : random(-1, 13), h = glyphs ? 8 : random(-1, 13);
            const std::int32_t step = glyphs ? 8 : random(-9, 9);
            const std::int32_t dx = random(-10, 70), dy = random(-10, 24);
            std::vector<IMGBLITFROM> from(static_cast<std::size_t>(random(0, 9)));
            for (IMGBLITFROM& f : from)
                f = random(0, 9) == 0 ? IMGBLITFROM{INT32_MIN, INT32_MIN}
                                      : IMGBLITFROM{random(-9, 50), random(-9, 26)};
            SCOPED_TRACE(testing::Message() << "round " << round << " same " << sameImage << " to "
                                            << dx << ' ' << dy << " step " << step << " size " << w
                                            << 'x' << h << " count " << from.size());
            const IMG* s = sameImage ? target.get() : source.get();
            IMGBlitRow(s, target.get(), from.data(), static_cast<std::int32_t>(from.size()), dx, dy,
                       step, w, h);
            rowByOneBlitEach(sameImage ? plain.get() : source.get(), plain.get(), from, dx, dy,
                             step, w, h);
            ASSERT_TRUE(SameImage(target.get(), plain.get()));
        }
    });
}

// Rows of glyphs that lie inside the destination take the row's own loop, which reads a
// destination whose rows all start on a 16-byte boundary differently: widths and positions
// in and out of step with four pixels, steps that keep the cells apart or let them overlap,
// over a painted destination and over a black one (a freshly cleared frame).
TEST(BlitRow, GlyphRowsMatchAtEveryDestinationAlignment) {
    struct Layout {
        std::int32_t width, dx, step;
    };
    // clang-format off
    const Layout layouts[] = {
        {64, 0, 8},   // every row aligned
        {64, 4, 8},   // aligned, first cell off the image's start
        {64, 2, 8},   // first position out of step
        {66, 0, 8},   // width out of step: every other row misaligned
        {67, 1, 8},
        {80, 4, 12},  // cells apart, step in step
        {64, 0, 9},   // step out of step
        {64, 0, 4},   // overlapping cells: later ones draw over earlier ones
        {64, 52, -8}, // right to left
    };
    // clang-format on
    Random random(2718);
    Image font = BlankImage(32, 24);
    random.paint(font.get());
    std::vector<IMGBLITFROM> from(6);
    for (IMGBLITFROM& f : from) f = {random(0, 24), random(0, 16)};
    forEachWalk([&] {
        for (const Layout& l : layouts) {
            for (const bool painted : {true, false}) {
                SCOPED_TRACE(testing::Message() << "width " << l.width << " at " << l.dx << " step "
                                                << l.step << " painted " << painted);
                Image target = BlankImage(l.width, 12);
                if (painted) random.paint(target.get());
                Image plain = copyOf(target.get());
                IMGBlitRow(font.get(), target.get(), from.data(),
                           static_cast<std::int32_t>(from.size()), l.dx, 2, l.step, 8, 8);
                rowByOneBlitEach(font.get(), plain.get(), from, l.dx, 2, l.step, 8, 8);
                ASSERT_TRUE(SameImage(target.get(), plain.get()));
            }
        }
    });
}

TEST(BlitRow, ExtremePositionsAndStepsStayInside) {
    struct Extreme {
        std::int32_t dx, dy, step, w, h;
    };
    const Extreme cases[] = {
        {INT32_MAX - 8, 0, 8, 8, 8}, {INT32_MIN, 0, INT32_MAX, 8, 8},
        {0, 0, INT32_MAX, 8, 8},     {16, 0, INT32_MIN, 8, 8},
        {0, INT32_MAX, 8, 8, 8},     {0, INT32_MIN, 8, 8, 8},
        {-8, 0, 8, INT32_MAX, 8},    {0, -2, 8, 8, INT32_MAX},
        {-3, -3, 0, 8, 8},           {INT32_MIN, INT32_MIN, -1, INT32_MIN, INT32_MIN},
    };
    Random random(99);
    Image source = BlankImage(16, 16);
    random.paint(source.get());
    const std::vector<IMGBLITFROM> from = {{0, 0}, {8, 8}, {INT32_MAX, 0}, {-4, -4}, {3, 5}};
    forEachWalk([&] {
        for (const Extreme& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.dx << ' ' << c.dy << ' ' << c.step << ' ' << c.w << ' ' << c.h);
            Image target = BlankImage(24, 12), plain = BlankImage(24, 12);
            EXPECT_EQ(StdoutOf([&] {
                          IMGBlitRow(source.get(), target.get(), from.data(),
                                     static_cast<std::int32_t>(from.size()), c.dx, c.dy, c.step,
                                     c.w, c.h);
                      }),
                      "");
            rowByOneBlitEach(source.get(), plain.get(), from, c.dx, c.dy, c.step, c.w, c.h);
            EXPECT_TRUE(SameImage(target.get(), plain.get()));
        }
    });
}

// Records over parts of one array: the second half of a 4 × 4 image, its rows 1-2, its last
// pixel, and the 4 × 4 array just after it.
TEST(BlitRow, RecordsSharePixelsWhereTheirArraysMeet) {
    Image image = BlankImage(4, 4), wide = BlankImage(4, 8);
    std::uint32_t* p = image->pixels;
    IMG secondHalf{4, 2, p + 8}, middleRows{4, 2, p + 4}, lastPixel{1, 1, p + 15};
    IMG after{4, 4, wide->pixels + 16}, before{4, 4, wide->pixels};
    IMG empty{0, 4, p}, bare{4, 4, nullptr};
    struct Pair {
        const char* name;
        const IMG *a, *b;
        bool share;
    };
    // clang-format off
    const Pair pairs[] = {
        {"one image", image.get(), image.get(), true},
        {"two images", image.get(), wide.get(), false},
        {"second half", image.get(), &secondHalf, true},
        {"halves of one array", &middleRows, &secondHalf, true},
        {"last pixel", &lastPixel, image.get(), true},
        {"arrays end to end", &before, &after, false},
        {"no columns", &empty, image.get(), false},
        {"no array", &bare, image.get(), false},
        {"null", nullptr, image.get(), false},
    };
    // clang-format on
    for (const Pair& pair : pairs) {
        EXPECT_EQ(IMGSharePixels(pair.a, pair.b), pair.share) << pair.name;
        EXPECT_EQ(IMGSharePixels(pair.b, pair.a), pair.share) << pair.name;
    }
}

TEST(BlitRow, BadArgumentsReportAsTheSingleBlitsWould) {
    Image good = BlankImage(8, 8), target = BlankImage(8, 8);
    Image bare = BlankImage(INT32_MAX, INT32_MAX);  // too large: left without a pixel array
    ASSERT_EQ(bare->pixels, nullptr);
    const IMGBLITFROM from[3] = {};
    const std::string thrice = "IMG error\nIMG error\nIMG error\n";
    EXPECT_EQ(StdoutOf([&] { IMGBlitRow(nullptr, target.get(), from, 3, 0, 0, 8, 8, 8); }), thrice);
    EXPECT_EQ(StdoutOf([&] { IMGBlitRow(good.get(), nullptr, from, 3, 0, 0, 8, 8, 8); }), thrice);
    EXPECT_EQ(StdoutOf([&] { IMGBlitRow(good.get(), bare.get(), from, 3, 0, 0, 8, 8, 8); }),
              thrice);
    EXPECT_EQ(StdoutOf([&] { IMGBlitRow(good.get(), target.get(), nullptr, 3, 0, 0, 8, 8, 8); }),
              "IMG error\n");
    EXPECT_EQ(StdoutOf([&] {
                  IMGBlitRow(nullptr, nullptr, nullptr, 0, 0, 0, 8, 8, 8);
                  IMGBlitRow(nullptr, nullptr, from, -1, 0, 0, 8, 8, 8);
              }),
              "");
}

// IMGBlitKey: with 0 it is IMGBlit; with another value that value is skipped and black is
// copied like any colour, clipped as IMGBlit clips, held against a pixel model.
TEST(BlitKey, SkipsItsValueAndClipsAsTheBlit) {
    constexpr std::uint32_t kKey = 0x00FF00FF;
    Image source = BlankImage(5, 4);
    for (std::int32_t i = 0; i < 20; ++i) {
        source->pixels[i] = i % 3 == 0   ? kKey
                            : i % 3 == 1 ? 0u
                                         : 0x00010000u * static_cast<std::uint32_t>(i);
    }
    const struct {
        const char* name;
        std::int32_t sx, sy, dx, dy, w, h;
    } rows[] = {
        {"inside", 0, 0, 1, 1, 5, 4},
        {"left and top cut", 0, 0, -2, -1, 5, 4},
        {"right and bottom cut", 1, 1, 4, 3, 5, 5},
        {"source overrun", 3, 2, 0, 0, 5, 5},
        {"missing", 0, 0, 7, 0, 5, 4},
        {"empty", 0, 0, 0, 0, 0, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Image keyed = BlankImage(7, 6), model = BlankImage(7, 6), plain = BlankImage(7, 6),
              zeroKey = BlankImage(7, 6);
        for (Image* image : {&keyed, &model, &plain, &zeroKey})
            for (std::int32_t i = 0; i < 42; ++i) (*image)->pixels[i] = 0x00ABCDEF;
        EXPECT_EQ(StdoutOf([&] {
                      IMGBlitKey(source.get(), keyed.get(), r.sx, r.sy, r.dx, r.dy, r.w, r.h, kKey);
                      IMGBlitKey(source.get(), zeroKey.get(), r.sx, r.sy, r.dx, r.dy, r.w, r.h, 0);
                      IMGBlit(source.get(), plain.get(), r.sx, r.sy, r.dx, r.dy, r.w, r.h);
                  }),
                  "");
        for (std::int32_t k = 0; k < r.w; ++k) {
            for (std::int32_t j = 0; j < r.h; ++j) {
                const std::int32_t x = r.sx + k, y = r.sy + j, tx = r.dx + k, ty = r.dy + j;
                if (x < 0 || y < 0 || x >= 5 || y >= 4 || tx < 0 || ty < 0 || tx >= 7 || ty >= 6)
                    continue;
                const std::uint32_t v = source->pixels[y * 5 + x];
                if (v != kKey) model->pixels[ty * 7 + tx] = v;
            }
        }
        EXPECT_TRUE(SameImage(keyed.get(), model.get(), "keyed"));
        EXPECT_TRUE(SameImage(zeroKey.get(), plain.get(), "zero-key"));
    }
    IMG bare{2, 2, nullptr};
    EXPECT_EQ(StdoutOf([&] { IMGBlitKey(&bare, source.get(), 0, 0, 0, 0, 2, 2, 1); }),
              "IMG error\n");
}

}  // namespace
