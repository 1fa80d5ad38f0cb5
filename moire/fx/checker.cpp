#include "moire/fx/checker.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <span>

namespace {

constexpr std::int8_t kDefaultCode = 79;

// By default the two offsets run in step over the same length, so the board swings along a
// diagonal, up to 8 columns and 6 rows to either side, once every 38 frames.
constexpr std::int32_t kDefaultX[] = {0,  2,  4,  5,  6,  7,  7,  8,  8,  8,  8,  8,  8,
                                      7,  7,  6,  5,  4,  2,  0,  -2, -4, -5, -6, -7, -7,
                                      -8, -8, -8, -8, -8, -8, -7, -7, -6, -5, -4, -2};
constexpr std::int32_t kDefaultY[] = {0,  1,  2,  3,  4,  4,  5,  5,  6,  6,  6,  6,  5,
                                      5,  4,  4,  3,  2,  1,  0,  -1, -2, -3, -4, -4, -5,
                                      -5, -6, -6, -6, -6, -5, -5, -4, -4, -3, -2, -1};

// Squares grow from 2 to 15 (five frames each), hold 16 for ten frames, and shrink back.
constexpr std::array<std::int32_t, 150> kDefaultSize = [] {
    std::array<std::int32_t, 150> sizes{};
    for (std::int32_t i = 0; i < 150; ++i) {
        if (i < 70) {
            sizes[i] = 2 + i / 5;
        } else if (i < 80) {
            sizes[i] = 16;
        } else {
            sizes[i] = 15 - (i - 80) / 5;
        }
    }
    return sizes;
}();

static_assert(std::size(kDefaultX) == 38 && std::size(kDefaultY) == 38);
static_assert(*std::max_element(std::begin(kDefaultX), std::end(kDefaultX)) == 8);
static_assert(*std::min_element(std::begin(kDefaultX), std::end(kDefaultX)) == -8);
static_assert(*std::max_element(std::begin(kDefaultY), std::end(kDefaultY)) == 6);
static_assert(*std::min_element(std::begin(kDefaultY), std::end(kDefaultY)) == -6);
static_assert(kDefaultSize.front() == 2 && kDefaultSize[69] == 15 && kDefaultSize[70] == 16 &&
              kDefaultSize[79] == 16 && kDefaultSize[80] == 15 && kDefaultSize.back() == 2);

// The current element of a sequence over 32-bit values into *value; false when the sequence
// has no element to read or its elements are narrower than the value (the last one would
// reach past the table).
bool currentInt32(const SEQ* seq, std::int64_t* value) {
    const void* element = SEQCurrent(seq);
    if (element == nullptr || seq->elemSize < static_cast<std::int32_t>(sizeof(std::int32_t))) {
        return false;
    }
    std::int32_t v;
    std::memcpy(&v, element, sizeof v);
    *value = v;
    return true;
}

}  // namespace

CHECKER* CHECKERNew() {
    TXTSCR* screen = TXTSCRCurrent();
    if (screen == nullptr) return nullptr;
    auto* layer = new (std::nothrow) CHECKER{};
    if (layer == nullptr) return nullptr;
    layer->screen = screen;

    const std::span<const std::int32_t> tables[] = {kDefaultX, kDefaultY, kDefaultSize};
    SEQ** slots[] = {&layer->xSeq, &layer->ySeq, &layer->sizeSeq};
    for (std::size_t i = 0; i < std::size(tables); ++i) {
        SEQ* seq = SEQNew();
        if (seq == nullptr) {
            CHECKERFree(layer);
            return nullptr;
        }
        SEQSet(seq, tables[i].data(), sizeof(std::int32_t),
               static_cast<std::int32_t>(tables[i].size()), 1);
        *slots[i] = seq;
        layer->ownSeqs[i] = seq;
    }
    layer->code = kDefaultCode;
    return layer;
}

void CHECKERFree(CHECKER* layer) {
    if (layer == nullptr) return;
    for (SEQ* seq : layer->ownSeqs) SEQFree(seq);
    delete layer;
}

void CHECKERDraw(CHECKER* layer) {
    if (layer == nullptr || layer->screen == nullptr) return;
    TXTSCR* screen = layer->screen;
    // 64-bit throughout: the magnitude of INT32_MIN, three times a side and the far edge of a
    // square all leave the 32-bit range for extreme table values.
    std::int64_t x, y, size;
    if (!currentInt32(layer->xSeq, &x) || !currentInt32(layer->ySeq, &y) ||
        !currentInt32(layer->sizeSeq, &size)) {
        return;
    }
    const std::int64_t side = size == 0 ? 1 : (size < 0 ? -size : size);
    const std::int64_t period = 2 * side;
    const std::int64_t width = screen->width;
    const std::int64_t height = screen->height;

    // Both starts lie at or before the screen's first row and column for any offset (the
    // remainder truncates toward zero, so it may be negative), and the first band of rows
    // has parity 0: its squares start 3 sides left of the remainder, the next band's 2.
    bool oddBand = false;
    for (std::int64_t row = y % period - period; row < height; row += side, oddBand = !oddBand) {
        const std::int64_t top = std::max<std::int64_t>(row, 0);
        const std::int64_t bottom = std::min(row + side - 1, height - 1);
        if (top > bottom) continue;
        const std::int64_t firstCol = x % period - (oddBand ? 2 : 3) * side;
        for (std::int64_t col = firstCol; col < width; col += period) {
            // Clipped here rather than by the fill so that its coordinates fit 32 bits; the
            // cells written are the same.
            const std::int64_t left = std::max<std::int64_t>(col, 0);
            const std::int64_t right = std::min(col + side - 1, width - 1);
            if (left > right) continue;
            TXTSCRFillRect(screen, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                           static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom),
                           layer->code);
        }
    }
}

void CHECKERStep(CHECKER* layer) {
    if (layer == nullptr) return;
    for (SEQ* seq : {layer->xSeq, layer->ySeq, layer->sizeSeq}) {
        if (seq != nullptr) SEQStep(seq);
    }
}

void CHECKERSeek(CHECKER* layer, std::int64_t n) {
    if (layer == nullptr) return;
    // Slot by slot, as the steps go: a sequence bound into two slots moves twice per step.
    for (SEQ* seq : {layer->xSeq, layer->ySeq, layer->sizeSeq}) SEQSeek(seq, n);
}
