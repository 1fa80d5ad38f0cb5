// Helpers shared by the IMG module's sources (img.cpp, pnm.cpp, writers.cpp, geometry.cpp,
// blit.cpp); not part of the module's API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "moire/img/img.h"
#include "moire/util/checked.h"

namespace moire::img_internal {

// Records the reason of a failure for IMGLastError (printf-style; callers pass arguments that
// match their format) and reports it once, as IMGError does, with the reason given to the sink.
void reportWithReason(const char* format, ...);

// Reports and gives back the neutral result, so that a failing function reports and returns
// in one expression: `return failed(nullptr, "no file name");`.
template <typename T, typename... Args>
T failed(T neutral, const char* format, Args... args) {
    reportWithReason(format, args...);
    return neutral;
}

// The same for functions that return nothing: `return failedVoid("no image");`.
template <typename... Args>
void failedVoid(const char* format, Args... args) {
    reportWithReason(format, args...);
}

// The one size check of the module. True when an image of w × h pixels may be made; otherwise
// false after exactly one report naming the reason (a negative size, a count that is not
// representable or beyond the pixel budget), as IMGNewSized reports it. For a caller that
// hands out an image's rows without making the image.
bool imageSizeAccepted(std::int32_t w, std::int32_t h);
// The same answer without a report, for a probe that only asks.
bool imageSizeAllowed(std::int32_t w, std::int32_t h);

// A reader's refusal of a raster that the data cannot hold (IMGPNMFarTooShort of the `need`
// bytes a whole w × h raster takes at the least, and the `have` bytes the data holds): false
// after one report. True when the data may hold it, or when `have` is -1 (not known).
bool rasterHeld(std::int64_t need, std::int64_t have, std::int32_t w, std::int32_t h);

// ---- row sources ----
//
// Every kind of row source keeps its state in its own source file (pnm.cpp, writers.cpp,
// geometry.cpp); an IMGROWS (rows.cpp) holds the state of one and hands each call to it. A
// kind gives nextRow, which makes row y (the rows come in order) and returns false after
// exactly one report, and freeState, which releases the state and what it owns.
struct PnmRows;
struct TextRows;
struct ScaleRows;
struct RotateRows;

bool nextRow(PnmRows& rows, std::int32_t y, std::uint32_t* out);
bool nextRow(TextRows& rows, std::int32_t y, std::uint32_t* out);
bool nextRow(ScaleRows& rows, std::int32_t y, std::uint32_t* out);
bool nextRow(RotateRows& rows, std::int32_t y, std::uint32_t* out);
void freeState(PnmRows* rows);
void freeState(TextRows* rows);
void freeState(ScaleRows* rows);
void freeState(RotateRows* rows);

using RowState = std::variant<PnmRows*, TextRows*, ScaleRows*, RotateRows*>;

// The handle over state (not null) for rows of a width × height image, which the handle now
// owns; null after one report when the handle cannot be allocated, the state then freed.
IMGROWS* newRows(RowState state, std::int32_t width, std::int32_t height);

// Entries of the image's pixel array; a negative size (outside the contract) counts as empty,
// so no operation walks memory for it.
inline std::size_t pixelCount(const IMG* image) {
    if (image->width <= 0 || image->height <= 0) return 0;
    return static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
}

// Entry of (x, y) in the image's array (the row-major index of moire/util/checked.h).
inline std::size_t entryOf(const IMG* image, std::int32_t x, std::int32_t y) {
    return moire::RowMajorIndex(x, y, image->width);
}

constexpr bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// A decimal number read digit by digit: value × 10 + digit, stopped at INT32_MAX rather than
// wrapping, so a long run of digits with a non-zero digit anywhere never comes out as 0 or
// negative; saturated tells that it stopped.
struct Decimal {
    std::int32_t value = 0;
    bool saturated = false;

    constexpr void push(int digit) {
        if (value > (INT32_MAX - digit) / 10) {
            value = INT32_MAX;
            saturated = true;
        } else {
            value = value * 10 + digit;
        }
    }
};

static_assert([] {
    Decimal d;
    for (char c : {'2', '1', '4', '7', '4', '8', '3', '6', '4', '7'}) d.push(c - '0');
    if (d.value != INT32_MAX || d.saturated) return false;
    d.push(0);
    return d.value == INT32_MAX && d.saturated;
}());

// A pixel from its samples, not masked: a sample above 255 runs into the next channel up, and
// unsigned arithmetic gives the two's complement result of the signed formula, so a sample of
// -1 (a file byte past the end) sets every bit its shift reaches.
constexpr std::uint32_t rgb(std::int32_t r, std::int32_t g, std::int32_t b) {
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
           static_cast<std::uint32_t>(b);
}

static_assert(rgb(1, 2, 3) == 0x00010203u);
static_assert(rgb(300, 0, 0) == 0x012C0000u);
static_assert(rgb(255, 0, -1) == 0xFFFFFFFFu);

}  // namespace moire::img_internal
