#include "moire/term/look.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr std::uint32_t kBlack = 0x000000;
// Larger cells are no font's of this program; their looks stay blank rather than cost seconds.
constexpr std::int32_t kLargestCellSide = 32;
constexpr std::int32_t kLargestCell = kLargestCellSide * kLargestCellSide;

constexpr TERMLOOK kBlank = {U' ', kBlack, kBlack, kBlack};

// A candidate character: a block covers the pixels `inside` names; a shade covers `quarters`
// quarters of the cell, spread evenly, so only its share can match.
struct Shape {
    char32_t glyph;
    bool (*inside)(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    std::int32_t quarters;  // for a shade; 0 for a block
};

// In the order ties are settled: plain cells first, then blocks, shades last, since a shade
// matches a share wherever the pixels lie and a block only where they lie as it draws them.
constexpr Shape kShapes[] = {
    {U' ', [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return false; }, 0},
    {kTermFullBlock, [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return true; },
     0},
    {kTermUpperHalf,
     [](std::int32_t, std::int32_t y, std::int32_t, std::int32_t h) { return 2 * y < h; }, 0},
    {kTermLowerHalf,
     [](std::int32_t, std::int32_t y, std::int32_t, std::int32_t h) { return 2 * y >= h; }, 0},
    {kTermLeftHalf,
     [](std::int32_t x, std::int32_t, std::int32_t w, std::int32_t) { return 2 * x < w; }, 0},
    {kTermRightHalf,
     [](std::int32_t x, std::int32_t, std::int32_t w, std::int32_t) { return 2 * x >= w; }, 0},
    {kTermUpperEighth,
     [](std::int32_t, std::int32_t y, std::int32_t, std::int32_t h) { return 8 * y < h; }, 0},
    {kTermLowerEighth,
     [](std::int32_t, std::int32_t y, std::int32_t, std::int32_t h) { return 8 * (y + 1) > 7 * h; },
     0},
    {kTermLeftEighth,
     [](std::int32_t x, std::int32_t, std::int32_t w, std::int32_t) { return 8 * x < w; }, 0},
    {kTermRightEighth,
     [](std::int32_t x, std::int32_t, std::int32_t w, std::int32_t) { return 8 * (x + 1) > 7 * w; },
     0},
    {kTermLightShade, nullptr, 1},
    {kTermMediumShade, nullptr, 2},
    {kTermDarkShade, nullptr, 3},
};

std::int32_t Distance(std::uint32_t a, std::uint32_t b) {
    std::int32_t sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::int32_t d = static_cast<std::int32_t>((a >> shift) & 0xFF) -
                               static_cast<std::int32_t>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

// One cell's pixels, row-major, with what lies outside the image read as black.
struct Cell {
    std::int32_t w = 0, h = 0;
    std::array<std::uint32_t, kLargestCell> pixels{};
    std::int32_t size() const { return w * h; }
};

void ReadCell(const FONT* font, std::int32_t code, Cell* cell) {
    cell->w = font->cellWidth;
    cell->h = font->cellHeight;
    std::fill_n(cell->pixels.begin(), cell->size(), kBlack);
    std::int32_t ox = 0, oy = 0;
    if (!FONTCellOrigin(font, code, &ox, &oy)) return;
    const IMG* image = font->image;
    for (std::int32_t y = 0; y < cell->h; ++y) {
        const std::int64_t iy = static_cast<std::int64_t>(oy) + y;
        if (iy < 0 || iy >= image->height) continue;
        for (std::int32_t x = 0; x < cell->w; ++x) {
            const std::int64_t ix = static_cast<std::int64_t>(ox) + x;
            if (ix < 0 || ix >= image->width) continue;
            cell->pixels[static_cast<std::size_t>(y * cell->w + x)] =
                image->pixels[iy * image->width + ix] & 0xFFFFFF;
        }
    }
}

std::uint32_t Mean(const Cell& cell) {
    std::uint32_t sum[3] = {0, 0, 0};
    for (std::int32_t i = 0; i < cell.size(); ++i) {
        for (int c = 0; c < 3; ++c)
            sum[c] += (cell.pixels[static_cast<std::size_t>(i)] >> (8 * c)) & 0xFF;
    }
    const auto n = static_cast<std::uint32_t>(cell.size());
    std::uint32_t mean = 0;
    for (int c = 0; c < 3; ++c) mean |= ((sum[c] + n / 2) / n) << (8 * c);
    return mean;
}

// The most common colour of the cell other than `except` (pass a value no pixel has, such as
// 0xFFFFFFFF, to exclude nothing), and how many pixels have it; ties go to the smaller value.
std::pair<std::uint32_t, std::int32_t> MostCommon(const Cell& cell, std::uint32_t except) {
    std::array<std::uint32_t, kLargestCell> sorted;
    const auto end =
        std::copy_if(cell.pixels.begin(), cell.pixels.begin() + cell.size(), sorted.begin(),
                     [except](std::uint32_t p) { return p != except; });
    std::sort(sorted.begin(), end);
    std::pair<std::uint32_t, std::int32_t> best{kBlack, 0};
    for (auto run = sorted.begin(); run != end;) {
        const auto next = std::find_if(run, end, [run](std::uint32_t p) { return p != *run; });
        const auto count = static_cast<std::int32_t>(next - run);
        if (count > best.second) best = {*run, count};
        run = next;
    }
    return best;
}

TERMLOOK TileLook(const Cell& cell, std::uint32_t mean) {
    const auto [a, countA] = MostCommon(cell, 0xFFFFFFFFu);
    const auto [b, countB] = MostCommon(cell, a);
    if (countB == 0) return {U' ', a, a, mean};
    // Every pixel is taken as the nearer of the two colours, so a third colour joins the shape
    // of the one it resembles.
    std::array<bool, kLargestCell> isA;
    std::int32_t nearA = 0;
    for (std::int32_t i = 0; i < cell.size(); ++i) {
        const std::uint32_t p = cell.pixels[static_cast<std::size_t>(i)];
        isA[static_cast<std::size_t>(i)] = Distance(p, a) <= Distance(p, b);
        nearA += isA[static_cast<std::size_t>(i)] ? 1 : 0;
    }
    const std::int32_t n = cell.size();
    // Scores in quarters of a pixel: a block's mismatched pixels, or a shade's distance from
    // the share it draws plus a sixteenth of the cell, which lets a block that matches exactly
    // win over a shade of the same share.
    std::int64_t bestScore = INT64_MAX;
    TERMLOOK best = kBlank;
    for (const Shape& shape : kShapes) {
        for (const bool fgIsA : {true, false}) {
            const std::uint32_t fg = fgIsA ? a : b;
            const std::uint32_t bg = fgIsA ? b : a;
            std::int64_t score = 0;
            if (shape.inside == nullptr) {
                const std::int32_t inFg = fgIsA ? nearA : n - nearA;
                score = std::abs(4 * inFg - shape.quarters * n) + n / 4;
            } else {
                for (std::int32_t y = 0; y < cell.h; ++y) {
                    for (std::int32_t x = 0; x < cell.w; ++x) {
                        const bool fgPixel = isA[static_cast<std::size_t>(y * cell.w + x)] == fgIsA;
                        if (shape.inside(x, y, cell.w, cell.h) != fgPixel) score += 4;
                    }
                }
            }
            if (score < bestScore) {
                bestScore = score;
                // A space shows only its background and a full block only its ink.
                if (shape.glyph == U' ') {
                    best = {U' ', bg, bg, mean};
                } else if (shape.glyph == kTermFullBlock) {
                    best = {kTermFullBlock, fg, fg, mean};
                } else {
                    best = {shape.glyph, fg, bg, mean};
                }
            }
        }
    }
    return best;
}

}  // namespace

void TERMLOOKSFromFont(const FONT* font, TERMLOOKS* looks) {
    if (looks == nullptr) return;
    std::fill(std::begin(looks->code), std::end(looks->code), kBlank);
    if (font == nullptr || font->image == nullptr || font->cellWidth <= 0 ||
        font->cellHeight <= 0 || font->cellWidth > kLargestCellSide ||
        font->cellHeight > kLargestCellSide) {
        return;
    }
    Cell cell;
    for (std::int32_t code = 0; code < kTermCodes; ++code) {
        ReadCell(font, code, &cell);
        const std::uint32_t mean = Mean(cell);
        TERMLOOK& look = looks->code[code];
        if (code >= 32 && code <= 126) {
            const auto [ink, count] = MostCommon(cell, kBlack);
            look = count == 0 ? TERMLOOK{U' ', kBlack, kBlack, mean}
                              : TERMLOOK{static_cast<char32_t>(code), ink, kBlack, mean};
        } else if (MostCommon(cell, kBlack).second == 0) {
            look = kBlank;
        } else {
            look = TileLook(cell, mean);
        }
    }
}

TERMLOOK TERMLOOKOf(const TERMLOOKS* looks, std::int32_t code) {
    if (looks == nullptr || code < 0 || code >= kTermCodes) return kBlank;
    return looks->code[code];
}
