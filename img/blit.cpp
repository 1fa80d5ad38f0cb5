// IMGBlit and its relatives: one clipping routine, a plain per-pixel walk that defines the
// result, and faster walks that copy a group of pixels per step, picked once for the
// processor the program runs on.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "img/geometry.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define MOIRE_BLIT_X86 1
#else
#define MOIRE_BLIT_X86 0
#endif

#if defined(__GNUC__)
#define MOIRE_INLINE [[gnu::always_inline]] inline
#define MOIRE_COLD [[gnu::noinline, gnu::cold]]
#else
#define MOIRE_INLINE inline
#define MOIRE_COLD
#endif

namespace {

// ---------------------------------------------------------------------------------------------
// Clipping

// A blit rectangle after clipping: every offset (k, r) with 0 ≤ k < w and 0 ≤ r < h lies in
// both images.
struct BlitRect {
    std::int32_t sx, sy, dx, dy, w, h;
};

// Whether the rectangle as asked lies wholly inside both images, which is what clipping would
// leave of it anyway. Nearly every glyph of a frame passes, so it skips the clipping steps.
MOIRE_INLINE bool insideBoth(const IMG* source, const IMG* destination, std::int32_t sx,
                             std::int32_t sy, std::int32_t dx, std::int32_t dy, std::int32_t w,
                             std::int32_t h) {
    return (sx | sy | dx | dy) >= 0 && w > 0 && h > 0 && std::int64_t{sx} + w <= source->width &&
           std::int64_t{sy} + h <= source->height && std::int64_t{dx} + w <= destination->width &&
           std::int64_t{dy} + h <= destination->height;
}

// The clipping steps for a rectangle that reaches past an edge: first the destination, then
// the source. Works in 64 bits so that positions and sizes near the ends of the 32-bit range
// clip instead of wrapping; empty when nothing is left to copy.
MOIRE_COLD std::optional<BlitRect> clipAtEdges(const IMG* source, const IMG* destination,
                                               std::int64_t sx, std::int64_t sy, std::int64_t dx,
                                               std::int64_t dy, std::int64_t w, std::int64_t h) {
    const std::int64_t sw = source->width, sh = source->height;
    const std::int64_t dw = destination->width, dh = destination->height;
    if (dx >= dw || dx + w < 0 || dy >= dh || dy + h < 0) return std::nullopt;
    if (sx >= sw || sx + w < 0 || sy >= sh || sy + h < 0) return std::nullopt;
    if (dx < 0) w += dx, sx -= dx, dx = 0;
    if (dy < 0) h += dy, sy -= dy, dy = 0;
    if (dx + w > dw) w = dw - dx;
    if (dy + h > dh) h = dh - dy;
    if (sx < 0) w += sx, dx -= sx, sx = 0;
    if (sy < 0) h += sy, dy -= sy, sy = 0;
    if (sx + w > sw) w = sw - sx;
    if (sy + h > sh) h = sh - sy;
    // A negative image size (outside the contract) also ends here: w or h is then negative.
    if (w <= 0 || h <= 0) return std::nullopt;
    return BlitRect{static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy),
                    static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy),
                    static_cast<std::int32_t>(w),  static_cast<std::int32_t>(h)};
}

// The one clipping routine of every blit: the rectangle as asked when it lies inside both
// images, else what the clipping steps leave of it.
MOIRE_INLINE std::optional<BlitRect> clipBlit(const IMG* source, const IMG* destination,
                                              std::int32_t sx, std::int32_t sy, std::int32_t dx,
                                              std::int32_t dy, std::int32_t w, std::int32_t h) {
    if (insideBoth(source, destination, sx, sy, dx, dy, w, h))
        return BlitRect{sx, sy, dx, dy, w, h};
    return clipAtEdges(source, destination, sx, sy, dx, dy, w, h);
}

// ---------------------------------------------------------------------------------------------
// Row walks

std::size_t entryOf(std::int32_t x, std::int32_t y, std::int32_t width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

// A clipped rectangle as running positions in both rasters: h rows of w pixels, each row
// `stride` entries after the one above.
struct RowWalk {
    const std::uint32_t* src;
    std::uint32_t* dst;
    std::size_t srcStride, dstStride;
    std::int32_t w, h;
};

MOIRE_INLINE RowWalk rowsOf(const IMG* source, IMG* destination, const BlitRect& r) {
    return {source->pixels + entryOf(r.sx, r.sy, source->width),
            destination->pixels + entryOf(r.dx, r.dy, destination->width),
            static_cast<std::size_t>(source->width),
            static_cast<std::size_t>(destination->width),
            r.w,
            r.h};
}

// Each walk offers `rect` for any clipped rectangle and `glyph` for one of exactly 8 × 8
// pixels, the size of every cell the demo draws.
constexpr std::int32_t kGlyph = 8;

// The reference: one pixel at a time, each read just before its destination is written,
// which is what gives overlapping same-image blits their meaning.
struct PlainWalk {
    static void rect(RowWalk walk) {
        for (std::int32_t row = 0; row < walk.h; ++row) {
            for (std::int32_t k = 0; k < walk.w; ++k) {
                const std::uint32_t p = walk.src[k];
                if (p != 0) walk.dst[k] = p;
            }
            walk.src += walk.srcStride;
            walk.dst += walk.dstStride;
        }
    }
    static void glyph(RowWalk walk) { rect(walk); }
};

// The other walks read a group of pixels, then write the group. That equals the plain walk
// whenever no pixel of a group is written before another pixel of the same group is read,
// which groupsAreExact makes sure of.

// Four pixels a step: SSE2, which every x86-64 has (plain C++ on other processors).
struct Sse2Walk {
    static inline void group(const std::uint32_t* src, std::uint32_t* dst) {
#if defined(__SSE2__)
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        const __m128i black = _mm_cmpeq_epi32(s, _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(_mm_and_si128(black, d), s));
#else
        std::uint32_t s[4], d[4];
        std::memcpy(s, src, sizeof s);
        std::memcpy(d, dst, sizeof d);
        for (std::int32_t i = 0; i < 4; ++i) d[i] = s[i] != 0 ? s[i] : d[i];
        std::memcpy(dst, d, sizeof d);
#endif
    }
    static inline void rest(const std::uint32_t* src, std::uint32_t* dst, std::int32_t n) {
        for (std::int32_t k = 0; k < n; ++k)
            if (src[k] != 0) dst[k] = src[k];
    }
    static inline void rect(RowWalk walk) {
        for (std::int32_t row = 0; row < walk.h; ++row) {
            std::int32_t k = 0;
            for (; k + 4 <= walk.w; k += 4) group(walk.src + k, walk.dst + k);
            rest(walk.src + k, walk.dst + k, walk.w - k);
            walk.src += walk.srcStride;
            walk.dst += walk.dstStride;
        }
    }
    static inline void glyph(RowWalk walk) {
#pragma GCC unroll 8
        for (std::int32_t row = 0; row < kGlyph; ++row) {
            group(walk.src, walk.dst);
            group(walk.src + 4, walk.dst + 4);
            walk.src += walk.srcStride;
            walk.dst += walk.dstStride;
        }
    }
};

#if MOIRE_BLIT_X86
// Eight pixels a step with one 256-bit select. Only called where the processor has AVX2.
struct Avx2Walk {
    [[gnu::target("avx2")]] static inline void group(const std::uint32_t* src, std::uint32_t* dst) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
        const __m256i black = _mm256_cmpeq_epi32(s, _mm256_setzero_si256());
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(s, d, black));
    }
    [[gnu::target("avx2")]] static inline void rect(RowWalk walk) {
        for (std::int32_t row = 0; row < walk.h; ++row) {
            std::int32_t k = 0;
            for (; k + 8 <= walk.w; k += 8) group(walk.src + k, walk.dst + k);
            if (k + 4 <= walk.w) Sse2Walk::group(walk.src + k, walk.dst + k), k += 4;
            Sse2Walk::rest(walk.src + k, walk.dst + k, walk.w - k);
            walk.src += walk.srcStride;
            walk.dst += walk.dstStride;
        }
    }
    [[gnu::target("avx2")]] static inline void glyph(RowWalk walk) {
#pragma GCC unroll 8
        for (std::int32_t row = 0; row < kGlyph; ++row) {
            group(walk.src, walk.dst);
            walk.src += walk.srcStride;
            walk.dst += walk.dstStride;
        }
    }
};

// Eight pixels a step, storing only the lanes whose source is not black: the destination is
// never read, and a row's last few pixels take the same step with the lanes past them off.
// Only called where the processor has AVX-512 F and VL.
struct Avx512Walk {
    [[gnu::target("avx512f,avx512vl")]] static inline void group(const std::uint32_t* src,
                                                                 std::uint32_t* dst) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        _mm256_mask_storeu_epi32(dst, _mm256_test_epi32_mask(s, s), s);
    }
    // Lanes from n on are neither read (they load as black) nor written.
    [[gnu::target("avx512f,avx512vl")]] static inline void part(const std::uint32_t* src,
                                                                std::uint32_t* dst,
                                                                std::int32_t n) {
        const auto lanes = static_cast<__mmask8>((1u << n) - 1u);
        const __m256i s = _mm256_maskz_loadu_epi32(lanes, src);
        _mm256_mask_storeu_epi32(dst, _mm256_test_epi32_mask(s, s), s);
    }
    [[gnu::target("avx512f,avx512vl")]] static inline void rect(RowWalk walk) {
        for (std::int32_t row = 0; row < walk.h; ++row) {
            std::int32_t k = 0;
            for (; k + 8 <= walk.w; k += 8) group(walk.src + k, walk.dst + k);
            if (k < walk.w) part(walk.src + k, walk.dst + k, walk.w - k);
            walk.src += walk.srcStride;
            walk.dst += walk.dstStride;
        }
    }
    [[gnu::target("avx512f,avx512vl")]] static inline void glyph(RowWalk walk) {
#pragma GCC unroll 8
        for (std::int32_t row = 0; row < kGlyph; ++row) {
            group(walk.src, walk.dst);
            walk.src += walk.srcStride;
            walk.dst += walk.dstStride;
        }
    }
};
#endif

// The bytes of an image's pixel array, as addresses; empty for an image without pixels.
struct ArraySpan {
    std::uintptr_t begin, end;
};

ArraySpan spanOf(const IMG* image) {
    const auto begin = reinterpret_cast<std::uintptr_t>(image->pixels);
    if (image->width <= 0 || image->height <= 0) return {begin, begin};
    return {begin, begin + static_cast<std::uintptr_t>(image->width) *
                               static_cast<std::uintptr_t>(image->height) * sizeof(std::uint32_t)};
}

bool arraysOverlap(const IMG* a, const IMG* b) {
    const ArraySpan x = spanOf(a), y = spanOf(b);
    return x.begin < y.end && y.begin < x.end;
}

// Whether a group walk gives the plain walk's result. Separate arrays always do. In one image
// rows run in the same order, so only a source row that is also its own destination row can
// differ, and then only when the copy moves right: a pixel written early would be read again
// later in the row. Two records sharing some of their pixels get the plain walk.
MOIRE_INLINE bool groupsAreExact(const IMG* source, const IMG* destination, const BlitRect& r) {
    if (source == destination) return r.sy != r.dy || r.dx <= r.sx;
    return !arraysOverlap(source, destination);
}

using RectWalk = void (*)(RowWalk);

// One blit of already checked images through the rectangle walk `rect`.
void blitOne(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy, std::int32_t dx,
             std::int32_t dy, std::int32_t w, std::int32_t h, RectWalk rect) {
    const auto r = clipBlit(source, destination, sx, sy, dx, dy, w, h);
    if (!r) return;
    if (groupsAreExact(source, destination, *r))
        rect(rowsOf(source, destination, *r));
    else
        PlainWalk::rect(rowsOf(source, destination, *r));
}

// IMGBlit for one walk, inlined into a function compiled for the walk's instructions: a
// rectangle inside both images between separate arrays goes straight to the walk (a glyph
// cell to its unrolled form); any other takes the general road.
template <class Walk>
MOIRE_INLINE void blitOneWith(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy,
                              std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h) {
    const BlitRect r{sx, sy, dx, dy, w, h};
    if (insideBoth(source, destination, sx, sy, dx, dy, w, h) &&
        groupsAreExact(source, destination, r)) {
        if (w == kGlyph && h == kGlyph)
            Walk::glyph(rowsOf(source, destination, r));
        else
            Walk::rect(rowsOf(source, destination, r));
        return;
    }
    blitOne(source, destination, sx, sy, dx, dy, w, h, &Walk::rect);
}

using OneBlit = void (*)(const IMG*, IMG*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t);

void blitOnePlain(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy,
                  std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h) {
    blitOneWith<PlainWalk>(source, destination, sx, sy, dx, dy, w, h);
}

void blitOneSse2(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy,
                 std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h) {
    blitOneWith<Sse2Walk>(source, destination, sx, sy, dx, dy, w, h);
}

#if MOIRE_BLIT_X86
[[gnu::target("avx2")]] void blitOneAvx2(const IMG* source, IMG* destination, std::int32_t sx,
                                         std::int32_t sy, std::int32_t dx, std::int32_t dy,
                                         std::int32_t w, std::int32_t h) {
    blitOneWith<Avx2Walk>(source, destination, sx, sy, dx, dy, w, h);
}

[[gnu::target("avx512f,avx512vl")]] void blitOneAvx512(const IMG* source, IMG* destination,
                                                       std::int32_t sx, std::int32_t sy,
                                                       std::int32_t dx, std::int32_t dy,
                                                       std::int32_t w, std::int32_t h) {
    blitOneWith<Avx512Walk>(source, destination, sx, sy, dx, dy, w, h);
}
#endif

// ---------------------------------------------------------------------------------------------
// A row of blits

// The arguments of IMGBlitRow.
struct Row {
    const IMG* source;
    IMG* destination;
    const IMGBLITFROM* from;
    std::int32_t count, dx, dy, step, w, h;
};

// Blit i of a row by the single blit's road. Its destination position is worked out in 64
// bits: one past the 32-bit range lies outside every image.
MOIRE_COLD void blitOneOfRow(const Row& row, std::int32_t i, RectWalk rect) {
    const std::int64_t dx = std::int64_t{row.dx} + std::int64_t{i} * row.step;
    if (dx < INT32_MIN || dx > INT32_MAX) return;
    blitOne(row.source, row.destination, row.from[i].sx, row.from[i].sy,
            static_cast<std::int32_t>(dx), row.dy, row.w, row.h, rect);
}

// What the loop over a row needs, copied out of the records: the stores through the pixel
// pointers could, as far as the compiler knows, change the records and force reloads.
struct RowPlan {
    const std::uint32_t* src;
    std::uint32_t* dstRow;  // the destination row at dy
    std::int32_t sw, dw;
    std::uint32_t sxMax, syMax;  // the largest source position of a rectangle inside the source
};

// The loop over a row whose rectangles all lie inside the destination, between images that
// share no pixels: each blit checks its source position with two unsigned comparisons (a
// negative one turns into a large one) and walks its rows.
template <class Walk, bool kGlyphs>
MOIRE_INLINE void walkRow(const Row& row, const RowPlan plan, RectWalk rect) {
    const IMGBLITFROM* const from = row.from;
    const std::int32_t count = row.count, step = row.step, w = row.w, h = row.h;
    // Inside the destination for every blit (the caller checked both ends); 64 bits so that the
    // step after the last one cannot overflow.
    std::int64_t dx = row.dx;
    for (std::int32_t i = 0; i < count; ++i, dx += step) {
        const std::int32_t sx = from[i].sx, sy = from[i].sy;
        if (static_cast<std::uint32_t>(sx) <= plan.sxMax &&
            static_cast<std::uint32_t>(sy) <= plan.syMax) {
            const RowWalk walk{plan.src + entryOf(sx, sy, plan.sw),
                               plan.dstRow + dx,
                               static_cast<std::size_t>(plan.sw),
                               static_cast<std::size_t>(plan.dw),
                               w,
                               h};
            if constexpr (kGlyphs)
                Walk::glyph(walk);
            else
                Walk::rect(walk);
        } else {
            blitOneOfRow(row, i, rect);
        }
    }
}

// IMGBlitRow for one walk, inlined into a function compiled for the walk's instructions so
// that the walk is inlined in turn. The destination is checked once for the whole row.
template <class Walk>
MOIRE_INLINE void blitRowWith(const Row& row, RectWalk rect) {
    if (row.w <= 0 || row.h <= 0) return;  // every rectangle clips to nothing
    const IMG* source = row.source;
    IMG* destination = row.destination;
    // The positions run evenly from the first to the last, so the row lies inside the
    // destination when both ends do.
    const std::int64_t first = row.dx;
    const std::int64_t last = first + std::int64_t{row.count - 1} * row.step;
    const bool rowInside = std::min(first, last) >= 0 &&
                           std::max(first, last) + row.w <= destination->width && row.dy >= 0 &&
                           std::int64_t{row.dy} + row.h <= destination->height &&
                           row.w <= source->width && row.h <= source->height;
    // Blits within one array can feed each other: each takes the single blit's road, which
    // knows when a group walk is exact.
    if (!rowInside || arraysOverlap(source, destination)) {
        for (std::int32_t i = 0; i < row.count; ++i) blitOneOfRow(row, i, rect);
        return;
    }
    const RowPlan plan{source->pixels,
                       destination->pixels + entryOf(0, row.dy, destination->width),
                       source->width,
                       destination->width,
                       static_cast<std::uint32_t>(source->width - row.w),
                       static_cast<std::uint32_t>(source->height - row.h)};
    if (row.w == kGlyph && row.h == kGlyph)
        walkRow<Walk, true>(row, plan, rect);
    else
        walkRow<Walk, false>(row, plan, rect);
}

void blitRowPlain(const Row& row) {
    blitRowWith<PlainWalk>(row, &PlainWalk::rect);
}

void blitRowSse2(const Row& row) {
    blitRowWith<Sse2Walk>(row, &Sse2Walk::rect);
}

#if MOIRE_BLIT_X86
[[gnu::target("avx2")]] void blitRowAvx2(const Row& row) {
    blitRowWith<Avx2Walk>(row, &Avx2Walk::rect);
}

[[gnu::target("avx512f,avx512vl")]] void blitRowAvx512(const Row& row) {
    blitRowWith<Avx512Walk>(row, &Avx512Walk::rect);
}
#endif

// ---------------------------------------------------------------------------------------------
// Choice of walk

struct WalkChoice {
    IMGBLITWALK walk;
    OneBlit one;
    void (*row)(const Row&);
};

constexpr WalkChoice kPlain{IMGBLITWALK::plain, &blitOnePlain, &blitRowPlain};
constexpr WalkChoice kSse2{IMGBLITWALK::sse2, &blitOneSse2, &blitRowSse2};
#if MOIRE_BLIT_X86
constexpr WalkChoice kAvx2{IMGBLITWALK::avx2, &blitOneAvx2, &blitRowAvx2};
constexpr WalkChoice kAvx512{IMGBLITWALK::avx512, &blitOneAvx512, &blitRowAvx512};
#endif

// The choice for walk, or null when this processor cannot run it.
const WalkChoice* runnable(IMGBLITWALK walk) {
    switch (walk) {
        case IMGBLITWALK::plain:
            return &kPlain;
        case IMGBLITWALK::sse2:
            return &kSse2;
#if MOIRE_BLIT_X86
        case IMGBLITWALK::avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr;
        case IMGBLITWALK::avx512:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")
                       ? &kAvx512
                       : nullptr;
#endif
        default:
            return nullptr;
    }
}

// Set on first use rather than by a static initialiser, so that a blit made while other
// files are still being initialised finds a walk too.
const WalkChoice* gChosen = nullptr;

const WalkChoice& chosen() {
    if (gChosen == nullptr) {
        for (IMGBLITWALK walk : {IMGBLITWALK::avx512, IMGBLITWALK::avx2, IMGBLITWALK::sse2}) {
            gChosen = runnable(walk);
            if (gChosen != nullptr) break;
        }
    }
    return *gChosen;
}

bool imagesAreSound(const IMG* source, const IMG* destination) {
    return source != nullptr && destination != nullptr && source->pixels != nullptr &&
           destination->pixels != nullptr;
}

}  // namespace

void IMGBlit(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy, std::int32_t dx,
             std::int32_t dy, std::int32_t w, std::int32_t h) {
    if (!imagesAreSound(source, destination)) {
        IMGError();
        return;
    }
    chosen().one(source, destination, sx, sy, dx, dy, w, h);
}

void IMGBlitPlain(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy,
                  std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h) {
    if (!imagesAreSound(source, destination)) {
        IMGError();
        return;
    }
    blitOne(source, destination, sx, sy, dx, dy, w, h, &PlainWalk::rect);
}

void IMGBlitRow(const IMG* source, IMG* destination, const IMGBLITFROM* from, std::int32_t count,
                std::int32_t dx, std::int32_t dy, std::int32_t step, std::int32_t w,
                std::int32_t h) {
    if (count <= 0) return;
    if (from == nullptr) {
        IMGError();
        return;
    }
    if (!imagesAreSound(source, destination)) {
        for (std::int32_t i = 0; i < count; ++i) IMGError();
        return;
    }
    chosen().row(Row{source, destination, from, count, dx, dy, step, w, h});
}

IMGBLITWALK IMGBlitWalk() {
    return chosen().walk;
}

bool IMGBlitUseWalk(IMGBLITWALK walk) {
    const WalkChoice* choice = runnable(walk);
    if (choice == nullptr) return false;
    gChosen = choice;
    return true;
}
