// The pixel budget: the most elements that any one pixel or text-cell array may hold.
//
// Every image raster (IMGSetSize and everything built on it; the fixed 16 × 16 start of IMGNew
// is no size anyone asked for and is exempt), every text screen's cells, and the arrays of
// IMGLinePoints and IMGSpread are allocated through BUDGETAlloc, so a header or an argument that
// asks for more than the budget fails the way a failed allocation fails, within microseconds,
// instead of costing gigabytes. The default, 2^28 elements (1 GiB
// of 32-bit pixels, a 16384 × 16384 image), lies far beyond any real use of the toolkit; the
// tools take --max-pixels, and a program may set, lower or lift it at any time. The budget is
// per array, not a total, and it is the only state of the module (one thread, as everywhere).
#pragma once

#include <cstddef>
#include <cstdint>

// The budget a program starts with, and the value that lifts it.
constexpr std::int64_t BUDGETDefaultPixels = std::int64_t{1} << 28;
constexpr std::int64_t BUDGETLifted = INT64_MAX;

// The largest element count one array may have now.
std::int64_t BUDGETPixels();

// Sets the largest element count one array may have; a negative value counts as 0 (only empty
// arrays), BUDGETLifted lifts the budget. Arrays already made are not touched.
void BUDGETSetPixels(std::int64_t pixels);

// True when an array of count elements lies within the budget (count ≥ 0).
bool BUDGETAllows(std::int64_t count);

// A zero-filled array of count elements of elemSize bytes, released with free(). Null when
// count is negative or beyond the budget, count × elemSize cannot be represented, or the
// allocation fails. A count of 0 still gives a (one-element) array, never null.
void* BUDGETAlloc(std::int64_t count, std::size_t elemSize);
