// The one checked-size helper for pixel and cell arrays, and their one row-major index.
//
// Every array of width × height elements goes through CheckedCount before it is allocated,
// so that a size whose element count or byte count cannot be represented is refused instead
// of wrapping into a smaller array than the code will later index. The allocation itself then
// asks the pixel budget (moire/util/budget.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace moire {

// Number of elements of a width × height array of elemSize-byte elements, when the sizes are
// non-negative, the count fits a signed 32-bit index and count × elemSize fits size_t.
// Empty otherwise.
constexpr std::optional<std::int32_t> CheckedCount(std::int32_t width, std::int32_t height,
                                                   std::size_t elemSize) {
    if (width < 0 || height < 0 || elemSize == 0) return std::nullopt;
    const std::int64_t count = static_cast<std::int64_t>(width) * height;
    if (count > INT32_MAX) return std::nullopt;
    if (static_cast<std::uint64_t>(count) > SIZE_MAX / elemSize) return std::nullopt;
    return static_cast<std::int32_t>(count);
}

static_assert(CheckedCount(0, 0, 4) == 0);
static_assert(CheckedCount(3, 2, 4) == 6);
static_assert(!CheckedCount(-1, 2, 4));
static_assert(!CheckedCount(46341, 46341, 4));
// With a 64-bit size_t the signed index is the limit; with a 32-bit one (the web build) the
// byte count is.
static_assert(sizeof(std::size_t) < 8 || CheckedCount(46340, 46340, 4) == 46340 * 46340);
static_assert(sizeof(std::size_t) >= 8 || !CheckedCount(32768, 32768, 4));
static_assert(sizeof(std::size_t) >= 8 || CheckedCount(32768, 32767, 4) == 32768 * 32767);

// Entry of (x, y) in a row-major array `width` elements wide: y × width + x, in size_t so that
// no product of two in-range coordinates overflows. The caller has checked 0 ≤ x < width and
// y ≥ 0.
constexpr std::size_t RowMajorIndex(std::int32_t x, std::int32_t y, std::int32_t width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
}

static_assert(RowMajorIndex(2, 1, 3) == 5);
static_assert(RowMajorIndex(46339, 46339, 46340) == std::size_t{46340} * 46340 - 1);

}  // namespace moire
