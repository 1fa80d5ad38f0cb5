// ASCFONT: big letters made of characters, written into the text screen.
//
// Every character code 0 … 127 has a glyph of up to 6 × 6 cells (five columns of ink and one
// of spacing) drawn with the number sign (35) as ink; the glyphs of the quotation mark (34)
// and the at sign (64) ink with their own codes. Spaces in a glyph are transparent, so big
// letters overlay whatever lies under them. Codes 0 … 31 show their two hexadecimal digits;
// the newline (10) shares the glyph of code 0; code 127 has none.
//
// The metrics and the glyph table are one static description shared by every font; a font
// record copies the three numbers and refers to the table, which is never copied or released.
#pragma once

#include <cstdint>

#include "moire/text/txtscr.h"

struct ASCFONT {
    TXTSCR* screen;             // borrowed; the current text screen at construction
    std::int32_t glyphWidth;    // columns per glyph, 6
    std::int32_t glyphHeight;   // rows per glyph, 6
    std::int32_t count;         // entries of the glyph table, 128
    const char* const* glyphs;  // indexed by code: a glyph string, or null for no glyph
};

// A new font on the current text screen with the static description. Null, with nothing
// allocated, when there is no current text screen or the record cannot be allocated.
ASCFONT* ASCFONTNew();

// Releases the record, never the static glyph table. A null font is ignored.
void ASCFONTFree(ASCFONT* font);

// Draws the glyph of code with its top-left cell at (x, y), clipped cell by cell. Draws
// nothing for a code outside 0 … count − 1 or without a glyph (127), or when the glyph lies
// wholly beyond the screen (x ≥ width, y ≥ height, x < −glyphWidth or y < −glyphHeight).
// Bytes 128 … 255, passed sign-extended, are negative codes and draw nothing.
void ASCFONTDrawChar(ASCFONT* font, std::int32_t x, std::int32_t y, std::int32_t code);

// Writes a multi-line text with its first character at (x, y), the transparent counterpart of
// TXTSCRPrint: a newline goes to the start column of the next row, a space only advances the
// column, and every other character is written sign-extended and clipped. A null screen or
// text writes nothing.
void ASCFONTPrint(TXTSCR* screen, std::int32_t x, std::int32_t y, const char* text);
