// TERMLOOKS: how each character code of a text screen looks as one terminal cell, worked out
// once from the bitmap font that draws the same codes into pixels.
//
// Codes 32 to 126 stay characters: the code itself, in the colour the font draws it (the most
// common non-black colour of its cell) on black. Every other code whose cell holds colour (the
// checkerboards' tiles) becomes a block or shade character with a foreground and a background
// colour: the cell's two most common colours, and the character among the blocks (full, halves,
// eighths at an edge) and shades (a quarter, a half, three quarters) whose share and place of
// the cell match where the first of them lies. A cell with no colour is a blank: a space on
// black. Each look also keeps the mean colour of the whole cell, for a screen that must show
// two text rows in one terminal cell.
#pragma once

#include <cstdint>

#include "moire/text/font.h"

// The codes a look table covers; every other code (negative ones included) looks blank.
inline constexpr std::int32_t kTermCodes = 256;

// The characters a look may use besides the codes 32 to 126 themselves.
inline constexpr char32_t kTermFullBlock = U'\u2588';
inline constexpr char32_t kTermUpperHalf = U'\u2580';
inline constexpr char32_t kTermLowerHalf = U'\u2584';
inline constexpr char32_t kTermLeftHalf = U'\u258C';
inline constexpr char32_t kTermRightHalf = U'\u2590';
inline constexpr char32_t kTermUpperEighth = U'\u2594';
inline constexpr char32_t kTermLowerEighth = U'\u2581';
inline constexpr char32_t kTermLeftEighth = U'\u258F';
inline constexpr char32_t kTermRightEighth = U'\u2595';
inline constexpr char32_t kTermLightShade = U'\u2591';
inline constexpr char32_t kTermMediumShade = U'\u2592';
inline constexpr char32_t kTermDarkShade = U'\u2593';

struct TERMLOOK {
    char32_t glyph;      // a code 32-126 or one of the block and shade characters above
    std::uint32_t fg;    // 0xRRGGBB: the colour of the glyph's ink (unused for a space)
    std::uint32_t bg;    // 0xRRGGBB: the colour around it (unused for a full block)
    std::uint32_t mean;  // 0xRRGGBB: the mean of the cell's pixels, black ones included
};

struct TERMLOOKS {
    TERMLOOK code[kTermCodes];
};

// Fills *looks from the font's cells (its cell size and image, FONTCellOrigin's layout); pixels
// of a cell outside the image count as black. With a null font or one without an image every
// code looks blank, as every glyph then draws nothing. A null looks is ignored.
void TERMLOOKSFromFont(const FONT* font, TERMLOOKS* looks);

// The look of code: looks->code[code] for 0 <= code < kTermCodes, else a blank.
TERMLOOK TERMLOOKOf(const TERMLOOKS* looks, std::int32_t code);
