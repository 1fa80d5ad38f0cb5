// FONT: a bitmap font that turns character codes into pixels.
//
// A font is a glyph cell size and an image holding one cell per code. The cells form one long
// strip wrapped at the image width W: the cell of code n starts at ((n × cellWidth) mod W,
// ((n × cellWidth) div W) × cellHeight), division truncating toward zero. Drawing a code
// copies its cell into a target image with IMGBlit, so black (0) glyph pixels are
// transparent; nothing is ever cleared. With an image in grid form, a code past the last cell
// and every negative code draw nothing.
//
// The shipped font, font8x8.ppm (data/ in the sources, share/moire/ installed), is 128 × 64
// pixels of 8 × 8 cells in grid form, 16 cells a row, codes 0 to 127:
//   0-2, 4-6, 8-10  the coloured tiles the checkerboards are made of: three palettes of three
//                   tiles, the first code of each triple for the back layer (the smallest
//                   squares), the second for the middle one, the third for the front one;
//   32              the blank cell, all black, so it adds nothing;
//   33-126          the printable ASCII characters, in one light colour; among them the
//                   hexadecimal digits FONTDrawHex* draws, '0'-'9' (48-57) and 'A'-'F' (65-70);
//   every other code a black cell.
// Its cell size is not in the image: set cellWidth and cellHeight to 8 for it (a new font
// starts at 6 × 6).
//
// The owner writes cellWidth, cellHeight and image directly; once set, the image belongs to
// the font and FONTFree releases it. Failures are reported through FONTError, which prints
// only when the module's trace switch is on: a build with MOIRE_FONT_TRACE=1 defined turns it
// on; the shipped build leaves it off.
#pragma once

#include <cstdint>

#include "moire/img/img.h"

struct FONT {
    std::int32_t cellWidth;   // 6 in a new font
    std::int32_t cellHeight;  // 6 in a new font
    IMG* image;               // owned; null in a new font
};

// A new font with a 6 × 6 cell and no image, or null (reported) when it cannot be allocated.
FONT* FONTNew();

// Frees *font with its image and sets *font to null. A null address or a null *font is
// reported and changes nothing.
void FONTFree(FONT** font);

// Draws the cell of code with its top-left corner at (x, y) of target; black glyph pixels
// leave the target unchanged. A null font or a font without image is reported and draws
// nothing; a code whose cell lies outside the font image draws nothing. IMGBlit clips and
// reports a bad target.
void FONTDrawChar(const FONT* font, std::int32_t code, std::int32_t x, std::int32_t y, IMG* target);

// Where the cell of code begins in the font image: *x = t mod W and *y = (t div W) ×
// cellHeight for t = code × cellWidth and W the image width, truncating toward zero; true
// then. False, writing nothing, when no cell can be drawn: a null font, no image, an image
// without columns, or a cell row outside the 32-bit range. Silent. The position may still lie
// partly or wholly outside the image; the blit clips it.
bool FONTCellOrigin(const FONT* font, std::int32_t code, std::int32_t* x, std::int32_t* y);

// Draw the low 8, the low 16 or all 32 bits of value as 2, 4 or 8 upper-case hexadecimal
// digits, most significant first, one cell width apart, starting at (x, y). No check of their
// own: each digit goes through FONTDrawChar.
void FONTDrawHex8(const FONT* font, std::uint32_t value, std::int32_t x, std::int32_t y,
                  IMG* target);
void FONTDrawHex16(const FONT* font, std::uint32_t value, std::int32_t x, std::int32_t y,
                   IMG* target);
void FONTDrawHex32(const FONT* font, std::uint32_t value, std::int32_t x, std::int32_t y,
                   IMG* target);

// Draws text up to its first newline or its end, one cell width apart from (x, y); each byte
// is a signed 8-bit code. A null text is reported and draws nothing.
void FONTDrawLine(const FONT* font, const char* text, std::int32_t x, std::int32_t y, IMG* target);

// Prints "FONT Error.\n" on standard output when the trace switch is on; else does nothing.
void FONTError();
