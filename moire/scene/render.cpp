#include "moire/scene/render.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "moire/img/blit.h"

namespace {
// Pixel step between cells, fixed for the demo's 8 × 8 font whatever the font's cell size.
constexpr std::int32_t kCellStep = 8;

// Cells from this index on would sit past the 32-bit pixel range, outside every image.
constexpr std::int32_t kReachableCells = std::numeric_limits<std::int32_t>::max() / kCellStep + 1;
static_assert(std::int64_t{kReachableCells - 1} * kCellStep <=
              std::numeric_limits<std::int32_t>::max());

// Cells handed to one IMGBlitRow: a whole screen row of the demo, and small enough for the
// stack; wider rows go in several pieces.
constexpr std::int32_t kPiece = 256;

// A source position from which no pixel is ever copied, whatever the cell size: the cell
// ends left of column 0. Stands for a code without a cell, so that every column of a row
// keeps its blit; with sound images such a blit neither draws nor reports.
constexpr IMGBLITFROM kNowhere{std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::min()};

// Where the cells of the codes a character can hold (0 … 127; negative codes have none in a
// grid) begin in the font image. The lookup divides, and 128 of them cost as much as the
// blits of a hundred cells; but FONTCellOrigin depends on nothing but the image's width and
// the cell size, so the table of the last render serves the next one when those three are
// the same, as the demo's font always is.
class CellOrigins {
  public:
    // The table for font, whose image must be there.
    static const CellOrigins& of(const FONT* font) {
        thread_local CellOrigins last;
        const Shape shape{font->image->width, font->cellWidth, font->cellHeight};
        last.font_ = font;
        if (!last.filled_ || !(last.shape_ == shape)) {
            for (std::int32_t code = 0; code < kCodes; ++code)
                last.origin_[code] = last.lookUp(code);
            last.shape_ = shape;
            last.filled_ = true;
        }
        return last;
    }

    IMGBLITFROM operator()(std::int32_t code) const {
        return static_cast<std::uint32_t>(code) < kCodes ? origin_[code] : lookUp(code);
    }

    // The origins of n codes, four at a time while all four have a cell in the table.
    void fill(const std::int32_t* codes, std::int32_t n, IMGBLITFROM* from) const {
        std::int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const auto c0 = static_cast<std::uint32_t>(codes[i]);
            const auto c1 = static_cast<std::uint32_t>(codes[i + 1]);
            const auto c2 = static_cast<std::uint32_t>(codes[i + 2]);
            const auto c3 = static_cast<std::uint32_t>(codes[i + 3]);
            if ((c0 | c1 | c2 | c3) < kCodes) {
                from[i] = origin_[c0];
                from[i + 1] = origin_[c1];
                from[i + 2] = origin_[c2];
                from[i + 3] = origin_[c3];
            } else {
                for (std::int32_t k = i; k < i + 4; ++k) from[k] = (*this)(codes[k]);
            }
        }
        for (; i < n; ++i) from[i] = (*this)(codes[i]);
    }

  private:
    static constexpr std::int32_t kCodes = 128;

    // What FONTCellOrigin reads of a font with an image.
    struct Shape {
        std::int32_t imageWidth, cellWidth, cellHeight;
        bool operator==(const Shape&) const = default;
    };

    IMGBLITFROM lookUp(std::int32_t code) const {
        IMGBLITFROM from{};
        return FONTCellOrigin(font_, code, &from.sx, &from.sy) ? from : kNowhere;
    }

    const FONT* font_ = nullptr;
    bool filled_ = false;
    Shape shape_{};
    IMGBLITFROM origin_[kCodes]{};
};

bool hasPixels(const IMG* image) {
    return image != nullptr && image->pixels != nullptr;
}
}  // namespace

void SCENERenderScreen(IMG* target, const TXTSCR* screen, const FONT* font) {
    if (screen == nullptr) return;
    const std::int32_t columns = std::min(screen->width, kReachableCells);
    const std::int32_t rows = std::min(screen->height, kReachableCells);
    if (font == nullptr || !hasPixels(font->image) || !hasPixels(target)) {
        // Every cell reports what is missing, as its own FONTDrawChar would.
        for (std::int32_t row = 0; row < rows; ++row) {
            const std::int32_t* cells = screen->cells + static_cast<std::size_t>(row) *
                                                            static_cast<std::size_t>(screen->width);
            for (std::int32_t column = 0; column < columns; ++column)
                FONTDrawChar(font, cells[column], column * kCellStep, row * kCellStep, target);
        }
        return;
    }
    // The same blits as FONTDrawChar per cell, a row of cells per call: a frame then costs a
    // few calls instead of a chain of calls per cell. Cells no larger than the step cover
    // pixels of their own, and blits from an array the target does not share cannot feed each
    // other: the order of the rows is then free, and the last row goes first. A frame is drawn
    // right after it was cleared, and the clear leaves the end of the frame in the cache, not
    // its start. Otherwise the rows go in order, from the top.
    const bool lastRowFirst = font->cellWidth <= kCellStep && font->cellHeight <= kCellStep &&
                              !IMGSharePixels(font->image, target);
    const CellOrigins& originOf = CellOrigins::of(font);
    IMGBLITFROM from[kPiece];
    for (std::int32_t i = 0; i < rows; ++i) {
        const std::int32_t row = lastRowFirst ? rows - 1 - i : i;
        const std::int32_t* cells =
            screen->cells + static_cast<std::size_t>(row) * static_cast<std::size_t>(screen->width);
        for (std::int32_t first = 0; first < columns; first += kPiece) {
            const std::int32_t count = std::min(kPiece, columns - first);
            originOf.fill(cells + first, count, from);
            IMGBlitRow(font->image, target, from, count, first * kCellStep, row * kCellStep,
                       kCellStep, font->cellWidth, font->cellHeight);
        }
    }
}

namespace {
// Writes into a cleared band the cell whose pixels start at (sx, sy) of the font image: the
// w × h pixels at dst, row stride `stride`. What a blit onto black leaves there: the glyph
// pixel where the font image has one, black elsewhere. No pixel of dst is read.
void putCell(const IMG* glyphs, std::int64_t sx, std::int64_t sy, std::uint32_t* dst,
             std::size_t stride, std::int32_t w, std::int32_t h) {
    const std::int64_t fontWidth = glyphs->width, fontHeight = glyphs->height;
    const auto sourceStride = static_cast<std::size_t>(fontWidth);
    if (w == kCellStep && sx >= 0 && sy >= 0 && sx + kCellStep <= fontWidth &&
        sy + h <= fontHeight) {
        // The demo's every cell: whole rows, 32 bytes each.
        const std::uint32_t* src = glyphs->pixels + static_cast<std::size_t>(sy) * sourceStride +
                                   static_cast<std::size_t>(sx);
        for (std::int32_t j = 0; j < h; ++j, src += sourceStride, dst += stride)
            std::memcpy(dst, src, kCellStep * sizeof(std::uint32_t));
        return;
    }
    // Partly or wholly outside the font image: the part inside is copied, the rest cleared.
    const std::int64_t first = std::clamp<std::int64_t>(-sx, 0, w);
    const std::int64_t last = std::clamp<std::int64_t>(fontWidth - sx, first, w);
    for (std::int32_t j = 0; j < h; ++j, dst += stride) {
        const std::int64_t y = sy + j;
        if (y < 0 || y >= fontHeight || first == last) {
            std::memset(dst, 0, static_cast<std::size_t>(w) * sizeof(std::uint32_t));
            continue;
        }
        const std::uint32_t* src = glyphs->pixels + static_cast<std::size_t>(y) * sourceStride +
                                   static_cast<std::size_t>(sx + first);
        std::memset(dst, 0, static_cast<std::size_t>(first) * sizeof(std::uint32_t));
        std::memcpy(dst + first, src,
                    static_cast<std::size_t>(last - first) * sizeof(std::uint32_t));
        std::memset(dst + last, 0, static_cast<std::size_t>(w - last) * sizeof(std::uint32_t));
    }
}

// The same as putCell for count cells side by side, when every one is whole (8 pixels wide,
// inside the font image and the target, which is room pixels wide from dst): written a pixel
// row at a time across all of them, so that the target's memory is written front to back, as
// a copy writes it. (A screen's memory that the display server reads between frames is slow to
// take scattered writes.) False, with nothing written, when a cell is not whole.
bool putWholeRows(const IMG* glyphs, const IMGBLITFROM* from, std::int32_t count,
                  std::uint32_t* dst, std::size_t stride, std::int32_t h, std::int32_t room) {
    if (std::int64_t{count} * kCellStep > room) return false;
    const std::int64_t fontWidth = glyphs->width, fontHeight = glyphs->height;
    const std::uint32_t* rows[kPiece];
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int64_t sx = from[i].sx, sy = from[i].sy;
        if (sx < 0 || sy < 0 || sx + kCellStep > fontWidth || sy + h > fontHeight) return false;
        rows[i] = glyphs->pixels +
                  static_cast<std::size_t>(sy) * static_cast<std::size_t>(fontWidth) +
                  static_cast<std::size_t>(sx);
    }
    const auto sourceStride = static_cast<std::size_t>(fontWidth);
    for (std::int32_t j = 0; j < h; ++j, dst += stride) {
        std::uint32_t* to = dst;
        for (std::int32_t i = 0; i < count; ++i, to += kCellStep)
            std::memcpy(to, rows[i] + static_cast<std::size_t>(j) * sourceStride,
                        kCellStep * sizeof(std::uint32_t));
    }
    return true;
}
}  // namespace

void SCENERenderScreenCleared(IMG* target, const TXTSCR* screen, const FONT* font) {
    // The one pass needs sound pieces, the demo's 8 × 8 cells (each then covers pixels of its
    // own), and a font image apart from the target, so that nothing drawn is read back.
    // Everything else takes the pair it stands for.
    if (screen == nullptr ||
        (screen->cells == nullptr && screen->width > 0 && screen->height > 0) || font == nullptr ||
        !hasPixels(font->image) || font->image->width <= 0 || font->image->height <= 0 ||
        !hasPixels(target) || target->width <= 0 || target->height <= 0 ||
        font->cellWidth != kCellStep || font->cellHeight != kCellStep ||
        IMGSharePixels(font->image, target)) {
        IMGClear(target);
        SCENERenderScreen(target, screen, font);
        return;
    }
    const std::int32_t width = target->width, height = target->height;
    const auto stride = static_cast<std::size_t>(width);
    // Cells that reach the target: the rest are clipped away entirely.
    const std::int32_t columns =
        std::clamp<std::int32_t>(screen->width, 0, (width - 1) / kCellStep + 1);
    const std::int32_t rows =
        std::clamp<std::int32_t>(screen->height, 0, (height - 1) / kCellStep + 1);
    const CellOrigins& originOf = CellOrigins::of(font);
    IMGBLITFROM from[kPiece];
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::int32_t y = row * kCellStep;
        const std::int32_t h = std::min(kCellStep, height - y);
        std::uint32_t* band = target->pixels + static_cast<std::size_t>(y) * stride;
        const std::int32_t* cells =
            screen->cells + static_cast<std::size_t>(row) * static_cast<std::size_t>(screen->width);
        for (std::int32_t first = 0; first < columns; first += kPiece) {
            const std::int32_t count = std::min(kPiece, columns - first);
            originOf.fill(cells + first, count, from);
            if (putWholeRows(font->image, from, count, band + first * kCellStep, stride, h,
                             width - first * kCellStep))
                continue;
            for (std::int32_t i = 0; i < count; ++i) {
                const std::int32_t x = (first + i) * kCellStep;
                putCell(font->image, from[i].sx, from[i].sy, band + x, stride,
                        std::min(kCellStep, width - x), h);
            }
        }
        // Right of the last cell.
        const auto covered = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{columns} * kCellStep, width));
        if (covered < width) {
            for (std::int32_t j = 0; j < h; ++j)
                std::memset(band + j * stride + static_cast<std::size_t>(covered), 0,
                            static_cast<std::size_t>(width - covered) * sizeof(std::uint32_t));
        }
    }
    // Below the last row of cells.
    const auto coveredRows =
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{rows} * kCellStep, height));
    std::memset(target->pixels + static_cast<std::size_t>(coveredRows) * stride, 0,
                static_cast<std::size_t>(height - coveredRows) * stride * sizeof(std::uint32_t));
}
