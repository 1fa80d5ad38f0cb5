// The transparent blit of the IMG module: FONTDrawChar's glyph copy, SCENERenderScreen's, and so
// the toolkit's text-screen rendering. (The demo's own frame is drawn by the one-pass
// SCENERenderScreenCleared of moire/scene/render.h, which copies whole cells itself and is tested
// against IMGClear followed by this blit's render.)
//
// IMGBlit is a hot path (one 8 × 8 blit per text cell, 4000 for an 80 × 50 screen): it allocates
// nothing, never fails for sizes or positions, and clips every out-of-range part away. Its
// rows are walked a group of pixels at a time (SSE2, or AVX-512 where the processor has it,
// chosen at the first blit), always with the result of the plain pixel-by-pixel walk;
// IMGBlitRow does a row of blits of one size for the price of one call. A null image, or one
// without a pixel array, is reported once through IMGError.
#pragma once

#include <cstdint>

#include "moire/img/img.h"

// Copies the w × h rectangle at (sx, sy) of source to (dx, dy) of destination, skipping
// source pixels of value 0 (black, the only transparent value). Only offsets that land inside
// both images are copied; a rectangle that misses either image draws nothing, silently. The
// same image may be both: rows then run top to bottom, left to right, each pixel read just
// before its destination is written. Reports a null image or one without a pixel array.
void IMGBlit(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy, std::int32_t dx,
             std::int32_t dy, std::int32_t w, std::int32_t h);

// IMGBlit with `transparent` as the one value that is skipped instead of black: every other
// value, black included, is copied. Clips, orders the pixels of a same-image blit and reports
// exactly as IMGBlit; with transparent 0 it is IMGBlit.
void IMGBlitKey(const IMG* source, IMG* destination, std::int32_t sx, std::int32_t sy,
                std::int32_t dx, std::int32_t dy, std::int32_t w, std::int32_t h,
                std::uint32_t transparent);

// Where one blit of IMGBlitRow copies from.
struct IMGBLITFROM {
    std::int32_t sx, sy;
};

// A row of count blits of w × h pixels, each exactly what IMGBlit would do, in order from
// i = 0: blit i copies from (from[i].sx, from[i].sy) to (dx + i × step, dy); a position past
// the signed 32-bit range lies outside every image. The images are checked, and the walk
// chosen, once per row. A null or pixel-less image is reported once per blit, as that many
// IMGBlit calls would; a null `from` with a positive count once. A count of 0 or less does
// nothing.
void IMGBlitRow(const IMG* source, IMG* destination, const IMGBLITFROM* from, std::int32_t count,
                std::int32_t dx, std::int32_t dy, std::int32_t step, std::int32_t w,
                std::int32_t h);

// Whether the pixel arrays of a and b share a pixel, as those of one image, or of two records
// pointing into one array, do: blits between them can then feed each other, so that their
// order matters. False when either is null or has no pixels.
bool IMGSharePixels(const IMG* a, const IMG* b);
