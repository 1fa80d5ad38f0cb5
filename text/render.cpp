#include "text/render.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace {
// Pixel step between cells, fixed for the demo's 8 × 8 font whatever the font's cell size.
constexpr std::int32_t kCellStep = 8;

// Cells from this index on would sit past the 32-bit pixel range, outside every image.
constexpr std::int32_t kReachableCells = std::numeric_limits<std::int32_t>::max() / kCellStep + 1;
static_assert(std::int64_t{kReachableCells - 1} * kCellStep <=
              std::numeric_limits<std::int32_t>::max());
}  // namespace

void DemoRenderScreen(IMG* target, const TXTSCR* screen, const FONT* font) {
    if (screen == nullptr) return;
    const std::int32_t columns = std::min(screen->width, kReachableCells);
    const std::int32_t rows = std::min(screen->height, kReachableCells);
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::int32_t* cells =
            screen->cells + static_cast<std::size_t>(row) * static_cast<std::size_t>(screen->width);
        for (std::int32_t column = 0; column < columns; ++column) {
            FONTDrawChar(font, cells[column], column * kCellStep, row * kCellStep, target);
        }
    }
}
