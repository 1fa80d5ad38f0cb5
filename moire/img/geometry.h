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

// IMGScale a row at a time, for a caller that hands out the result without holding it whole:
// IMGScale is IMGScalePlanNew, IMGScalePlanRow for each result row, IMGScalePlanFree. The plan
// borrows the source, which must outlive it unchanged.
struct IMGSCALEPLAN {
    const IMG* source;  // null for a plan made from sizes alone
    std::int32_t sourceWidth;
    std::int32_t sourceHeight;
    std::int32_t width;  // the result's size
    std::int32_t height;
    std::int32_t* columns;  // source column of each result column (null for an empty source)
    std::int32_t* rows;     // source row of each result row (null for an empty source)
};

// The plan of IMGScale(source, newWidth, newHeight), its maps allocated (their memory is one
// count a result column and a result row). Null, reported, when IMGScale would fail: a null
// source, no pixels, a negative size, a result beyond the pixel budget or not representable,
// or maps that cannot be allocated.
IMGSCALEPLAN* IMGScalePlanNew(const IMG* source, std::int32_t newWidth, std::int32_t newHeight);

// The same plan from the sizes alone, for a caller that reads the source a row at a time
// too: result row y takes its pixels from source row rows[y] alone, and rows[y] never
// decreases as y grows. Null, reported, for a negative source or result size and the size
// and allocation failures of IMGScalePlanNew.
IMGSCALEPLAN* IMGScalePlanNewSized(std::int32_t sourceWidth, std::int32_t sourceHeight,
                                   std::int32_t newWidth, std::int32_t newHeight);

// Result row y (0 ≤ y < height) of the plan into out, which has room for width pixels; the
// plan must have its source.
void IMGScalePlanRow(const IMGSCALEPLAN* plan, std::int32_t y, std::uint32_t* out);

// A result row from sourceRow, the sourceWidth pixels of the source row rows[y] (any row when
// rows is null: the result is then black), into out, which has room for width pixels.
void IMGScalePlanRowFrom(const IMGSCALEPLAN* plan, const std::uint32_t* sourceRow,
                         std::uint32_t* out);

// Releases the plan and its maps and sets *plan to null; null does nothing.
void IMGScalePlanFree(IMGSCALEPLAN** plan);

// IMGScale as a row source (moire/img/img.h): IMGScale is IMGRowsImage(IMGScaleRowsNew(...)).
// The rows borrow the source, which must outlive them unchanged. Null, reported, when IMGScale
// would fail but for the result's own allocation.
IMGROWS* IMGScaleRowsNew(const IMG* source, std::int32_t newWidth, std::int32_t newHeight);

// The scale of the image that the source rows make, which it takes: they are read as the
// result comes to them, each once and in order with only one held at a time, so that neither
// image is ever held whole; they go with the result's rows, or at once when those cannot be
// made. A source row that fails fails the result row that needs it. Null for null source rows
// (their New has reported), or, reported, for the failures of IMGScalePlanNewSized.
IMGROWS* IMGScaleRowsOf(IMGROWS* source, std::int32_t newWidth, std::int32_t newHeight);

// The size of IMGRotate(source, angle), into *width and *height. False, reported, when
// IMGRotate would refuse the source or the size (null source, no pixels, a result too large
// or beyond the pixel budget).
bool IMGRotateSize(const IMG* source, std::int32_t* width, std::int32_t* height);

// Result row y of IMGRotate(source, angle) into out, which has room for the result's width
// pixels (IMGRotateSize); for a caller that hands out the turned image a row at a time.
void IMGRotateRow(const IMG* source, std::int32_t angle, std::int32_t y, std::uint32_t* out);

// IMGRotate as a row source: IMGRotate is IMGRowsImage(IMGRotateRowsNew(source, angle)). The
// rows borrow the source, which must outlive them unchanged. Null, reported, for the failures
// of IMGRotateSize.
IMGROWS* IMGRotateRowsNew(const IMG* source, std::int32_t angle);

// The rotation of the image that the source rows make, which it takes. The turned size is
// checked before any source row is read (refused as IMGRotateSize refuses it, the source rows
// then freed); then the source is read whole, as every result row may need any of its pixels,
// and held by the rows. Null for null source rows (their New has reported), or, reported, for
// a refused size, a source row that fails, or an image that cannot be made.
IMGROWS* IMGRotateRowsOf(IMGROWS* source, std::int32_t angle);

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

// The points of IMGLinePoints one at a time, in the same order, for a caller that hands them
// out as they come and holds none: IMGLineWalkBegin starts the walk, each IMGLineWalkNext gives
// the next point. The record is the caller's, its fields the walk's own.
struct IMGLINEWALK {
    std::int64_t along, across;          // the next point, along the longer axis and across it
    std::int64_t alongStep, acrossStep;  // -1 or 1
    std::int64_t major, minor;           // the spans along and across
    std::int64_t error;                  // when it falls to 0 or below, the walk steps across
    std::int64_t left;                   // points still to give
    bool xMajor;                         // along is x
};

// Starts a walk from (x0, y0) to (x1, y1), both included. False, with nothing to walk, for a
// line whose array IMGLinePoints refuses by its size (too long for a signed 32-bit count, or
// its values beyond the pixel budget), so that the walk and the array agree on every line.
bool IMGLineWalkBegin(IMGLINEWALK* walk, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                      std::int32_t y1);

// The next point of the walk into *x and *y; false, with nothing written, once every point has
// been given.
bool IMGLineWalkNext(IMGLINEWALK* walk, std::int32_t* x, std::int32_t* y);

// The Q15 sine table of IMGRotate: count (1024), then entries[i] ≈ 32767 × sin(2π·i / 1024)
// rounded, except ±32766 at 256 and 768 and eight entries one step further from zero.
struct IMGSINETABLE {
    std::int32_t count;
    std::int16_t entries[1024];
};
extern const IMGSINETABLE IMGSineTable;
