#include "moire/text/font.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "moire/img/blit.h"
#include "moire/util/alloc_internal.h"

// The trace switch is fixed when the system is built (-DMOIRE_FONT_TRACE=1); the shipped
// build leaves it off, and FONTError then prints nothing.
#ifndef MOIRE_FONT_TRACE
#define MOIRE_FONT_TRACE 0
#endif

namespace {
constexpr bool kFontTrace = MOIRE_FONT_TRACE != 0;

constexpr std::int32_t kNewCellSize = 6;

// Digits of a nibble: 0-9, then capital A-F.
constexpr std::int32_t hexDigitCode(std::uint32_t nibble) {
    return nibble < 10 ? 48 + static_cast<std::int32_t>(nibble)
                       : 55 + static_cast<std::int32_t>(nibble);
}
static_assert(hexDigitCode(0) == '0' && hexDigitCode(9) == '9');
static_assert(hexDigitCode(10) == 'A' && hexDigitCode(15) == 'F');

// A pixel position past the 32-bit range lies outside every image; saturating keeps it there
// (wrapping could bring it back onto the target).
std::int32_t saturate(std::int64_t position) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(position < lo ? lo : position > hi ? hi : position);
}

std::int32_t offsetBy(std::int32_t x, std::int64_t cells, std::int32_t cellWidth) {
    return saturate(x + cells * cellWidth);
}
}  // namespace

void FONTError() {
    if constexpr (kFontTrace) std::printf("FONT Error.\n");
}

FONT* FONTNew() {
    auto* font = static_cast<FONT*>(ALLOCZeroed(1, sizeof(FONT)));
    if (font == nullptr) {
        FONTError();
        return nullptr;
    }
    font->cellWidth = kNewCellSize;
    font->cellHeight = kNewCellSize;
    return font;
}

void FONTFree(FONT** font) {
    if (font == nullptr || *font == nullptr) {
        FONTError();
        return;
    }
    if ((*font)->image != nullptr) IMGFree(&(*font)->image);
    std::free(*font);
    *font = nullptr;
}

bool FONTCellOrigin(const FONT* font, std::int32_t code, std::int32_t* x, std::int32_t* y) {
    if (font == nullptr || font->image == nullptr || x == nullptr || y == nullptr) return false;
    const std::int64_t stripWidth = font->image->width;
    // An image without columns holds no cell.
    if (stripWidth <= 0) return false;
    // 64-bit: code × cellWidth can pass the 32-bit range. Division truncates toward zero.
    const std::int64_t t = std::int64_t{code} * font->cellWidth;
    // The row times the cell height can pass even the 64-bit range (a one-pixel-wide image).
    // A cell row outside the 32-bit range lies outside the image: nothing to draw.
    std::int64_t sourceY = 0;
    if (__builtin_mul_overflow(t / stripWidth, std::int64_t{font->cellHeight}, &sourceY) ||
        sourceY < std::numeric_limits<std::int32_t>::min() ||
        sourceY > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    *x = static_cast<std::int32_t>(t % stripWidth);
    *y = static_cast<std::int32_t>(sourceY);
    return true;
}

void FONTDrawChar(const FONT* font, std::int32_t code, std::int32_t x, std::int32_t y,
                  IMG* target) {
    if (font == nullptr || font->image == nullptr) {
        FONTError();
        return;
    }
    std::int32_t sourceX = 0, sourceY = 0;
    if (!FONTCellOrigin(font, code, &sourceX, &sourceY)) return;
    IMGBlit(font->image, target, sourceX, sourceY, x, y, font->cellWidth, font->cellHeight);
}

void FONTDrawHex8(const FONT* font, std::uint32_t value, std::int32_t x, std::int32_t y,
                  IMG* target) {
    const std::int32_t step = font != nullptr ? font->cellWidth : 0;
    FONTDrawChar(font, hexDigitCode((value >> 4) & 0xF), x, y, target);
    FONTDrawChar(font, hexDigitCode(value & 0xF), offsetBy(x, 1, step), y, target);
}

void FONTDrawHex16(const FONT* font, std::uint32_t value, std::int32_t x, std::int32_t y,
                   IMG* target) {
    const std::int32_t step = font != nullptr ? font->cellWidth : 0;
    FONTDrawHex8(font, (value >> 8) & 0xFF, x, y, target);
    FONTDrawHex8(font, value & 0xFF, offsetBy(x, 2, step), y, target);
}

void FONTDrawHex32(const FONT* font, std::uint32_t value, std::int32_t x, std::int32_t y,
                   IMG* target) {
    const std::int32_t step = font != nullptr ? font->cellWidth : 0;
    FONTDrawHex16(font, value >> 16, x, y, target);
    FONTDrawHex16(font, value & 0xFFFF, offsetBy(x, 4, step), y, target);
}

void FONTDrawLine(const FONT* font, const char* text, std::int32_t x, std::int32_t y, IMG* target) {
    if (text == nullptr) {
        FONTError();
        return;
    }
    const std::int32_t step = font != nullptr ? font->cellWidth : 0;
    std::int64_t cells = 0;
    for (const char* c = text; *c != '\0' && *c != '\n'; ++c, ++cells) {
        FONTDrawChar(font, static_cast<std::int8_t>(*c), offsetBy(x, cells, step), y, target);
    }
}
