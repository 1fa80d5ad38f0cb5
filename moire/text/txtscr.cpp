#include "moire/text/txtscr.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "moire/util/alloc_internal.h"
#include "moire/util/budget.h"
#include "moire/util/checked.h"

namespace {
constexpr std::int32_t kNewWidth = 80;
constexpr std::int32_t kNewHeight = 25;
constexpr std::int32_t kBlank = 32;

// Lines carry their minor coordinate in 16.16 fixed point, starting from the middle of the
// first cell.
constexpr int kFixedShift = 16;
constexpr std::int64_t kFixedOne = std::int64_t{1} << kFixedShift;
constexpr std::int64_t kFixedHalf = kFixedOne / 2;

TXTSCR* gCurrent = nullptr;

std::size_t cellIndex(const TXTSCR* screen, std::int32_t x, std::int32_t y) {
    return moire::RowMajorIndex(x, y, screen->width);
}

std::size_t cellCount(const TXTSCR* screen) {
    if (screen->width <= 0 || screen->height <= 0) return 0;
    return static_cast<std::size_t>(screen->width) * static_cast<std::size_t>(screen->height);
}

// Stores value in count cells from cells on. The demo fills the whole screen and then about
// half of it three times over (the checker squares) every frame, so the stores go four cells
// at a time where SSE2 is there (every x86-64); the plain loop is the same result.
void fillCells(std::int32_t* cells, std::size_t count, std::int32_t value) {
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(value);
    const std::size_t whole = count / 4;
    for (std::size_t i = 0; i < whole; ++i)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells) + i, four);
    std::fill_n(cells + whole * 4, count % 4, value);
#else
    std::fill_n(cells, count, value);
#endif
}

// Line positions are computed in 64 bits: coordinates near the 32-bit limits step past them.
void putWide(TXTSCR* screen, std::int64_t x, std::int64_t y, std::int8_t code) {
    if (x < 0 || x >= screen->width || y < 0 || y >= screen->height) return;
    TXTSCRPut(screen, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), code);
}

// Step indexes k in [first, last] of a walk start + direction × k (k = 0 … steps) that stay
// in 0 … limit − 1. Walking only these keeps a line with far-off ends as quick as a short one
// and writes the same cells, since every other step would be clipped. Empty when first > last.
struct StepRange {
    std::int64_t first;
    std::int64_t last;
};

StepRange stepsOnScreen(std::int64_t start, std::int64_t direction, std::int64_t limit,
                        std::int64_t steps) {
    StepRange range{0, steps};
    if (direction > 0) {
        range.first = std::max(range.first, -start);
        range.last = std::min(range.last, limit - 1 - start);
    } else {
        range.first = std::max(range.first, start - (limit - 1));
        range.last = std::min(range.last, start);
    }
    return range;
}
}  // namespace

TXTSCR* TXTSCRNew() {
    auto* screen = static_cast<TXTSCR*>(ALLOCZeroed(1, sizeof(TXTSCR)));
    if (screen == nullptr) return nullptr;
    TXTSCRSetSize(screen, kNewWidth, kNewHeight);
    if (screen->cells == nullptr) {
        std::free(screen);
        return nullptr;
    }
    gCurrent = screen;
    return screen;
}

TXTSCR* TXTSCRCurrent() {
    return gCurrent;
}

void TXTSCRFree(TXTSCR** screen) {
    if (screen == nullptr || *screen == nullptr) return;
    // Effects made later must find no screen rather than a released one.
    if (gCurrent == *screen) gCurrent = nullptr;
    std::free((*screen)->cells);
    std::free(*screen);
    *screen = nullptr;
}

void TXTSCRSetSize(TXTSCR* screen, std::int32_t width, std::int32_t height) {
    if (screen == nullptr) return;
    std::free(screen->cells);
    screen->cells = nullptr;
    screen->width = 0;
    screen->height = 0;
    const auto count = moire::CheckedCount(width, height, sizeof(std::int32_t));
    if (!count) return;
    if (*count > 0) {
        // The cells ask the pixel budget like an image's pixels.
        screen->cells = static_cast<std::int32_t*>(BUDGETAlloc(*count, sizeof(std::int32_t)));
        if (screen->cells == nullptr) return;
    }
    screen->width = width;
    screen->height = height;
    TXTSCRFill(screen, kBlank);
}

void TXTSCRFill(TXTSCR* screen, std::int32_t value) {
    if (screen == nullptr || screen->cells == nullptr) return;
    fillCells(screen->cells, cellCount(screen), value);
}

void TXTSCRPut(TXTSCR* screen, std::int32_t x, std::int32_t y, std::int8_t code) {
    TXTSCRPutValue(screen, x, y, code);
}

void TXTSCRPutValue(TXTSCR* screen, std::int32_t x, std::int32_t y, std::int32_t value) {
    if (screen == nullptr) return;
    if (x < 0 || x >= screen->width || y < 0 || y >= screen->height) return;
    screen->cells[cellIndex(screen, x, y)] = value;
}

void TXTSCRDump(const TXTSCR* screen, std::FILE* stream) {
    if (screen == nullptr || stream == nullptr) return;
    std::fputc('\n', stream);
    for (std::int32_t y = 0; y < screen->height; ++y) {
        if (y > 0) std::fputc('\n', stream);
        for (std::int32_t x = 0; x < screen->width; ++x) {
            std::fputc(static_cast<unsigned char>(screen->cells[cellIndex(screen, x, y)]), stream);
        }
    }
    std::fflush(stream);
}

void TXTSCRPrint(TXTSCR* screen, std::int32_t x, std::int32_t y, const char* text) {
    if (screen == nullptr || text == nullptr) return;
    // 64-bit position: a long text or many lines may step past the 32-bit limits.
    std::int64_t column = x;
    std::int64_t row = y;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '\n') {
            column = x;
            ++row;
            continue;
        }
        putWide(screen, column, row, static_cast<std::int8_t>(*c));
        ++column;
    }
}

void TXTSCRHLine(TXTSCR* screen, std::int32_t x1, std::int32_t x2, std::int32_t y,
                 std::int8_t code) {
    if (screen == nullptr) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y < 0 || y >= screen->height || x1 >= screen->width || x2 < 0) return;
    if (screen->cells == nullptr) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, screen->width - 1);
    // One run over the clipped span rather than a checked put per cell: the checker layers
    // fill about half the screen through here three times a frame.
    fillCells(screen->cells + cellIndex(screen, x1, y), std::size_t(x2 - x1) + 1, code);
}

void TXTSCRVLine(TXTSCR* screen, std::int32_t y1, std::int32_t y2, std::int32_t x,
                 std::int8_t code) {
    if (screen == nullptr) return;
    if (y1 > y2) std::swap(y1, y2);
    if (x < 0 || x >= screen->width || y1 >= screen->height || y2 < 0) return;
    y1 = std::max(y1, 0);
    y2 = std::min(y2, screen->height - 1);
    for (std::int32_t y = y1; y <= y2; ++y) TXTSCRPut(screen, x, y, code);
}

void TXTSCRFillRect(TXTSCR* screen, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2, std::int8_t code) {
    if (screen == nullptr) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x2 < 0 || x1 >= screen->width || y2 < 0 || y1 >= screen->height) return;
    if (screen->cells == nullptr) return;
    y1 = std::max(y1, 0);
    x1 = std::max(x1, 0);
    y2 = std::min(y2, screen->height - 1);
    x2 = std::min(x2, screen->width - 1);
    const std::size_t span = std::size_t(x2 - x1) + 1;
    for (std::int32_t y = y1; y <= y2; ++y)
        fillCells(screen->cells + cellIndex(screen, x1, y), span, code);
}

void TXTSCRLine(TXTSCR* screen, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                std::int8_t code) {
    if (screen == nullptr) return;
    // Always left to right, so both end orders give the same cells.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (x2 < 0 || x1 >= screen->width) return;
    if ((y1 < 0 && y2 < 0) || (y1 >= screen->height && y2 >= screen->height)) return;

    const std::int64_t dx = std::int64_t{x2} - x1;
    const std::int64_t dy = std::int64_t{y2} - y1;
    const std::int64_t rowSpan = dy < 0 ? -dy : dy;

    if (dy == 0) {
        TXTSCRHLine(screen, x1, x2, y1, code);
        return;
    }
    if (dx == 0) {
        TXTSCRVLine(screen, y1, y2, x1, code);
        return;
    }
    if (dx > rowSpan) {
        // Shallow: one cell per column, the row in fixed point.
        const std::int64_t increment = dy * kFixedOne / dx;
        const std::int64_t start = std::int64_t{y1} * kFixedOne + kFixedHalf;
        const StepRange steps = stepsOnScreen(x1, 1, screen->width, dx);
        for (std::int64_t k = steps.first; k <= steps.last; ++k) {
            putWide(screen, x1 + k, (start + k * increment) >> kFixedShift, code);
        }
        return;
    }
    // Steep or exactly diagonal: one cell per row, the column in fixed point. A line whose
    // row decreases is walked upward from its left end, the mirror image of the downward walk,
    // so a line and its reflection in a row cover mirrored cells. On a diagonal the increment
    // is exactly one column.
    const std::int64_t direction = dy > 0 ? 1 : -1;
    const std::int64_t increment = dx * kFixedOne / rowSpan;
    const std::int64_t start = std::int64_t{x1} * kFixedOne + kFixedHalf;
    const StepRange steps = stepsOnScreen(y1, direction, screen->height, rowSpan);
    for (std::int64_t k = steps.first; k <= steps.last; ++k) {
        putWide(screen, (start + k * increment) >> kFixedShift, y1 + direction * k, code);
    }
}
