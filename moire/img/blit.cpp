// IMGBlit and its relatives: one clipping routine, a plain per-pixel walk that defines the
// result, and faster walks that copy a group of pixels per step, picked once for the
// processor the program runs on.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "moire/img/blit.h"
#include "moire/img/blit_internal.h"
#include "moire/img/img_internal.h"
#include "moire/util/cpu_internal.h"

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

using moire::img_internal::entryOf;
using moire::img_internal::failedVoid;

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
// Row kernels

// A walk differs from another only in its kernel, `row<aligned>(src, dst, n)`: the n pixels of
// a source row onto a destination row, the destination kept where the source is black; with
// `aligned` the caller has made sure that dst lies on a 16-byte boundary. The loops over the
// rows of a rectangle and over the blits of a row are written once, further down, for every
// kernel. `kGroups` says whether a kernel reads a group of pixels before writing it,
// `kAlignedFaster` whether it gains from an aligned destination.

// The reference: one pixel at a time, each read just before its destination is written,
// which is what gives overlapping same-image blits their meaning.
struct PlainKernel {
    static constexpr bool kGroups = false, kAlignedFaster = false;
    template <bool kAligned = false>
    static void row(const std::uint32_t* src, std::uint32_t* dst, std::int32_t n) {
        for (std::int32_t k = 0; k < n; ++k)
            if (src[k] != 0) dst[k] = src[k];
    }
};

// The other kernels read a group of pixels, then write the group. That equals the plain
// kernel whenever no pixel of a group is written before another pixel of the same group is
// read, which groupsAreExact makes sure of.

// Four pixels a step: SSE2, which every x86-64 has (plain C++ on other processors); a row's
// last few pixels go one at a time.
struct Sse2Kernel {
    // An aligned destination is read by the select itself, without an instruction of its own.
    static constexpr bool kGroups = true, kAlignedFaster = true;
    template <bool kAligned>
    static inline void group(const std::uint32_t* src, std::uint32_t* dst) {
#if defined(__SSE2__)
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        // The compare overwrites its operand, and GCC would rather load the source a second
        // time than copy it; the extra loads cost the walk a fifth of its speed.
        asm("" : "+x"(s));
        const auto* at = reinterpret_cast<const __m128i*>(dst);
        const __m128i d = kAligned ? _mm_load_si128(at) : _mm_loadu_si128(at);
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
    template <bool kAligned>
    static inline void row(const std::uint32_t* src, std::uint32_t* dst, std::int32_t n) {
        std::int32_t k = 0;
        for (; k + 4 <= n; k += 4) group<kAligned>(src + k, dst + k);
        PlainKernel::row(src + k, dst + k, n - k);
    }
};

#if MOIRE_BLIT_X86
// Eight pixels a step, storing only the lanes whose source is not black: the destination is
// never read, and a row's last few pixels take the same step with the lanes past them off.
// Only called where the processor has AVX-512 F and VL.
struct Avx512Kernel {
    static constexpr bool kGroups = true, kAlignedFaster = false;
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
    template <bool kAligned>
    [[gnu::target("avx512f,avx512vl")]] static inline void row(const std::uint32_t* src,
                                                               std::uint32_t* dst, std::int32_t n) {
        std::int32_t k = 0;
        for (; k + 8 <= n; k += 8) group(src + k, dst + k);
        if (k < n) part(src + k, dst + k, n - k);
    }
};
#endif

// ---------------------------------------------------------------------------------------------
// The walks over rows, shared by every kernel

// A clipped rectangle as running positions in both rasters: h rows of w pixels, each row
// `stride` entries after the one above.
struct RowWalk {
    const std::uint32_t* src;
    std::uint32_t* dst;
    std::size_t srcStride, dstStride;
    std::int32_t w, h;
};

MOIRE_INLINE RowWalk rowsOf(const IMG* source, IMG* destination, const BlitRect& r) {
    return {source->pixels + moire::RowMajorIndex(r.sx, r.sy, source->width),
            destination->pixels + moire::RowMajorIndex(r.dx, r.dy, destination->width),
            static_cast<std::size_t>(source->width),
            static_cast<std::size_t>(destination->width),
            r.w,
            r.h};
}

// Every cell the demo draws is 8 × 8 pixels; the walk over such a cell is unrolled, with the
// kernel's row of constant width.
constexpr std::int32_t kGlyph = 8;

template <class Kernel, bool kGlyphs, bool kAligned = false>
MOIRE_INLINE void walkRows(RowWalk walk) {
    if constexpr (kGlyphs) {
#pragma GCC unroll 8
        for (std::int32_t row = 0; row < kGlyph; ++row) {
            Kernel::template row<kAligned>(walk.src, walk.dst, kGlyph);
            walk.src += walk.srcStride;
            walk.dst += walk.dstStride;
        }
    } else {
        for (std::int32_t row = 0; row < walk.h; ++row) {
            Kernel::template row<false>(walk.src, walk.dst, walk.w);
            walk.src += walk.srcStride;
            walk.dst += walk.dstStride;
        }
    }
}

template <class Kernel>
MOIRE_INLINE void walkRect(RowWalk walk) {
    if (walk.w == kGlyph && walk.h == kGlyph)
        walkRows<Kernel, true>(walk);
    else
        walkRows<Kernel, false>(walk);
}

// The bytes of an image's pixel array, as addresses; empty for an image without pixels.
struct ArraySpan {
    std::uintptr_t begin, end;
};

ArraySpan spanOf(const IMG* image) {
    const auto begin = reinterpret_cast<std::uintptr_t>(image->pixels);
    if (image->pixels == nullptr || image->width <= 0 || image->height <= 0) return {begin, begin};
    return {begin, begin + static_cast<std::uintptr_t>(image->width) *
                               static_cast<std::uintptr_t>(image->height) * sizeof(std::uint32_t)};
}

// Whether a group kernel gives the plain kernel's result. Separate arrays always do. In one
// image rows run in the same order, so only a source row that is also its own destination row
// can differ, and then only when the copy moves right: a pixel written early would be read
// again later in the row. Two records sharing some of their pixels get the plain kernel.
MOIRE_INLINE bool groupsAreExact(const IMG* source, const IMG* destination, const BlitRect& r) {
    if (source == destination) return r.sy != r.dy || r.dx <= r.sx;
    return !IMGSharePixels(source, destination);
}

// IMGBlit through one kernel, inlined into a function compiled for the kernel's instructions.
template <class Kernel>
MOIRE_INLINE void blitOneWith(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy,
                              std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h) {
    const auto r = clipBlit(source, destination, sx, sy, dx, dy, w, h);
    if (!r) return;
    if (Kernel::kGroups && !groupsAreExact(source, destination, *r))
        walkRows<PlainKernel, false>(rowsOf(source, destination, *r));
    else
        walkRect<Kernel>(rowsOf(source, destination, *r));
}

using OneBlit = void (*)(const IMG*, IMG*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t);

void blitOnePlain(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy,
                  std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h) {
    blitOneWith<PlainKernel>(source, destination, sx, sy, dx, dy, w, h);
}

void blitOneSse2(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy,
                 std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h) {
    blitOneWith<Sse2Kernel>(source, destination, sx, sy, dx, dy, w, h);
}

#if MOIRE_BLIT_X86
[[gnu::target("avx512f,avx512vl")]] void blitOneAvx512(const IMG* source, IMG* destination,
                                                       std::int32_t sx, std::int32_t sy,
                                                       std::int32_t dx, std::int32_t dy,
                                                       std::int32_t w, std::int32_t h) {
    blitOneWith<Avx512Kernel>(source, destination, sx, sy, dx, dy, w, h);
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

// Blit i of a row as the single blit `one` does it. Its destination position is worked out
// in 64 bits: one past the 32-bit range lies outside every image.
MOIRE_COLD void blitOneOfRow(const Row& row, std::int32_t i, OneBlit one) {
    const std::int64_t dx = std::int64_t{row.dx} + std::int64_t{i} * row.step;
    if (dx < INT32_MIN || dx > INT32_MAX) return;
    one(row.source, row.destination, row.from[i].sx, row.from[i].sy, static_cast<std::int32_t>(dx),
        row.dy, row.w, row.h);
}

// What the loop over a row needs, copied out of the records: the stores through the pixel
// pointers could, as far as the compiler knows, change the records and force reloads.
struct RowPlan {
    const std::uint32_t* src;
    std::uint32_t* dstRow;  // the destination row at dy
    std::int32_t sw, dw;
    std::uint32_t sxMax, syMax;  // the largest source position of a rectangle inside the source
};

// The pointer p, hidden from the optimiser's tracking of addresses. GCC would otherwise keep
// every row address of an unrolled cell as a pointer of its own that runs along the row of
// blits, more pointers than there are registers.
MOIRE_INLINE std::uint32_t* opaque(std::uint32_t* p) {
#if defined(__GNUC__)
    asm("" : "+r"(p));
#endif
    return p;
}

// The loop over a row whose rectangles all lie inside the destination, between images that
// share no pixels: each blit checks its source position with two unsigned comparisons (a
// negative one turns into a large one) and walks its rows; kAligned when every destination
// row of every blit starts on a 16-byte boundary.
template <class Kernel, bool kGlyphs, bool kAligned = false>
MOIRE_INLINE void walkRow(const Row& row, const RowPlan plan, OneBlit one) {
    const IMGBLITFROM* const from = row.from;
    const std::int32_t count = row.count, step = row.step, w = row.w, h = row.h;
    // Inside the destination for every blit (the caller checked both ends); 64 bits so that the
    // step after the last one cannot overflow.
    std::int64_t dx = row.dx;
    for (std::int32_t i = 0; i < count; ++i, dx += step) {
        const std::int32_t sx = from[i].sx, sy = from[i].sy;
        if (static_cast<std::uint32_t>(sx) <= plan.sxMax &&
            static_cast<std::uint32_t>(sy) <= plan.syMax) {
            walkRows<Kernel, kGlyphs, kAligned>(
                {plan.src + moire::RowMajorIndex(sx, sy, plan.sw), opaque(plan.dstRow + dx),
                 static_cast<std::size_t>(plan.sw), static_cast<std::size_t>(plan.dw), w, h});
        } else {
            blitOneOfRow(row, i, one);
        }
    }
}

// IMGBlitRow through one kernel, inlined into a function compiled for the kernel's
// instructions so that the kernel is inlined in turn. The destination is checked once for the
// whole row.
template <class Kernel>
MOIRE_INLINE void blitRowWith(const Row& row, OneBlit one) {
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
    // knows when a group kernel is exact.
    if (!rowInside || IMGSharePixels(source, destination)) {
        for (std::int32_t i = 0; i < row.count; ++i) blitOneOfRow(row, i, one);
        return;
    }
    const RowPlan plan{source->pixels,
                       destination->pixels + moire::RowMajorIndex(0, row.dy, destination->width),
                       source->width,
                       destination->width,
                       static_cast<std::uint32_t>(source->width - row.w),
                       static_cast<std::uint32_t>(source->height - row.h)};
    if (row.w != kGlyph || row.h != kGlyph) {
        walkRow<Kernel, false>(row, plan, one);
        return;
    }
    // Four pixels are 16 bytes: the destination rows of a row of glyphs all start on a 16-byte
    // boundary when the first does and the image's width, the first position and the step
    // are multiples of four pixels.
    if constexpr (Kernel::kAlignedFaster) {
        if (reinterpret_cast<std::uintptr_t>(plan.dstRow) % 16 == 0 &&
            ((row.dx | row.step | plan.dw) & 3) == 0) {
            walkRow<Kernel, true, true>(row, plan, one);
            return;
        }
    }
    walkRow<Kernel, true>(row, plan, one);
}

void blitRowPlain(const Row& row) {
    blitRowWith<PlainKernel>(row, &blitOnePlain);
}

void blitRowSse2(const Row& row) {
    blitRowWith<Sse2Kernel>(row, &blitOneSse2);
}

#if MOIRE_BLIT_X86
[[gnu::target("avx512f,avx512vl")]] void blitRowAvx512(const Row& row) {
    blitRowWith<Avx512Kernel>(row, &blitOneAvx512);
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
        case IMGBLITWALK::avx512:
            return moire::ProcessorHasAvx512() ? &kAvx512 : nullptr;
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
        for (IMGBLITWALK walk : {IMGBLITWALK::avx512, IMGBLITWALK::sse2}) {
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
    if (!imagesAreSound(source, destination)) return failedVoid("no image or no pixels");
    chosen().one(source, destination, sx, sy, dx, dy, w, h);
}

void IMGBlitPlain(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy,
                  std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h) {
    if (!imagesAreSound(source, destination)) return failedVoid("no image or no pixels");
    blitOnePlain(source, destination, sx, sy, dx, dy, w, h);
}

void IMGBlitKey(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy,
                std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h,
                std::uint32_t transparent) {
    if (!imagesAreSound(source, destination)) return failedVoid("no image or no pixels");
    if (transparent == 0) return chosen().one(source, destination, sx, sy, dx, dy, w, h);
    // Another transparent value is rare enough that the plain order of the pixels serves;
    // clipping is the one routine every blit shares.
    const auto r = clipBlit(source, destination, sx, sy, dx, dy, w, h);
    if (!r) return;
    for (std::int32_t row = 0; row < r->h; ++row) {
        const std::uint32_t* src = source->pixels + entryOf(source, r->sx, r->sy + row);
        std::uint32_t* dst = destination->pixels + entryOf(destination, r->dx, r->dy + row);
        for (std::int32_t k = 0; k < r->w; ++k)
            if (src[k] != transparent) dst[k] = src[k];
    }
}

void IMGBlitRow(const IMG* source, IMG* destination, const IMGBLITFROM* from, std::int32_t count,
                std::int32_t dx, std::int32_t dy, std::int32_t step, std::int32_t w,
                std::int32_t h) {
    if (count <= 0) return;
    if (from == nullptr) return failedVoid("no source positions");
    if (!imagesAreSound(source, destination)) {
        for (std::int32_t i = 0; i < count; ++i) failedVoid("no image or no pixels");
        return;
    }
    chosen().row(Row{source, destination, from, count, dx, dy, step, w, h});
}

bool IMGSharePixels(const IMG* a, const IMG* b) {
    if (a == nullptr || b == nullptr) return false;
    const ArraySpan x = spanOf(a), y = spanOf(b);
    return x.begin < y.end && y.begin < x.end;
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
