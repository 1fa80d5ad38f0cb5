// Pixel operations of the IMG module beyond single pixels: the toolkit's scale, rotation and
// line stepping. The transparent blit has its own header, moire/img/blit.h, included here for
// the callers that use both.
//
// Failures are reported once through IMGError before the neutral result; arrays
// returned by IMGSpread and IMGLinePoints belong to the caller and are released with free().
#pragma once

#include <cstdint>

#include "moire/img/blit.h"
#include "moire/img/img.h"

// A new newWidth × newHeight copy of source, made by repeating and dropping pixels (nearest
// pixel, no filtering). Null, reported, for a null source, a source without pixels, a negative
// new size, or when the result exceeds the pixel budget or cannot be allocated.
IMG* IMGScale(const IMG* source, std::int32_t newWidth, std::int32_t newHeight);

// Spreads the larger magnitude of a and b (big) over the smaller one (small): small + 1
// counts adding up to big + 1, count k being the number of t in 0 … big with
// t × small / big == k. Null, unreported, when the array cannot be allocated or its small + 1
// counts exceed the pixel budget (moire/util/budget.h).
std::int32_t* IMGSpread(std::int32_t a, std::int32_t b);

// A new image holding source turned by angle 1024ths of a turn: 512 is upright, growing
// angles turn anticlockwise (640 an eighth of a turn, 768 a quarter), 0 is upside down. The
// result is (width × 92667) >> 16 by (height × 92667) >> 16, just under √2 × each side, and
// the turned picture is centred on it: a square source fits at every angle, but a longer one
// does not, and its corners are cut at angles away from upright and upside down (a 2:1 source
// from about 36/1024 of a turn on; a source over √2:1 loses whole ends at a quarter turn).
// moire::Rotate (moire/moire.hpp) pads the source first, so that all of it is kept at every
// angle. Nearest-pixel sampling, black outside the source. Null, reported, for a null source,
// a source without pixels, or when the result exceeds the pixel budget or cannot be allocated.
IMG* IMGRotate(const IMG* source, std::int32_t angle);

// The integer points from (x0, y0) to (x1, y1), both included: element 0 holds the number of
// values that follow (2 per point), then x and y of each point. Null when the line is too
// long for a signed 32-bit count, its values exceed the pixel budget (moire/util/budget.h), or the
// array cannot be allocated.
std::int32_t* IMGLinePoints(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

// The Q15 sine table of IMGRotate: count (1024), then entries[i] ≈ 32767 × sin(2π·i / 1024)
// rounded, except ±32766 at 256 and 768 and eight entries one step further from zero.
struct IMGSINETABLE {
    std::int32_t count;
    std::int16_t entries[1024];
};
extern const IMGSINETABLE IMGSineTable;
