// SCROLL: a text of big ASCII-art letters running right to left across a band of the screen.
//
// The scroller keeps a position in columns from the start of its text. Each draw works out
// which character sits at the left edge and how far its glyph is shifted, then draws glyphs
// one after another until it passes the right edge; the text repeats endlessly, so the
// picture for pos + count × glyphWidth equals the picture for pos.
//
// The scroller owns its text sequence and its font, and releases both in SCROLLFree. An
// owner may replace `text` by a sequence of its own over another text (element size 1); the
// scroller then owns that one, and the one it replaced is the owner's to release or keep.
// The text's `pos` and `step` are the draw's working state.
#pragma once

#include <cstdint>

#include "moire/fx/ascfont.h"
#include "moire/fx/seq.h"
#include "moire/text/txtscr.h"

struct SCROLL {
    std::int32_t x;      // column of the first visible glyph when pos is a whole glyph; 0
    std::int32_t y;      // top row of the glyphs; 0
    std::int32_t speed;  // columns added to pos by each SCROLLStep; 1
    std::int32_t pos;    // scroll position in columns from the start of the text; 0
    TXTSCR* screen;      // borrowed; the current text screen at construction
    SEQ* text;           // owned; one 8-bit character per element
    ASCFONT* font;       // owned; the glyphs are drawn with it
};

// A new scroller on the current text screen over "A scroll's default text. ". Null, with
// nothing allocated, when there is no current text screen or an allocation fails.
SCROLL* SCROLLNew();

// Releases the text sequence, the font and the record. A null scroller is ignored.
void SCROLLFree(SCROLL* scroll);

// Draws the visible part of the text, glyphs clipped at the screen's edges, and leaves the
// text's step at 1. A null scroller, a text that is missing or not usable (SEQUsable: count or
// element size 0 or below, no data), or a missing font or screen draws nothing. Allocates
// nothing.
void SCROLLDraw(SCROLL* scroll);

// pos = pos + speed, wrapping like two's complement past the 32-bit range (the picture then
// jumps once). A null scroller is ignored.
void SCROLLStep(SCROLL* scroll);

// The scroller as n SCROLLSteps would leave it, in constant time whatever n: pos = pos +
// n × speed, wrapping like two's complement past the 32-bit range as the steps do. (The text's
// pos and step are the draw's working state, which no step carries over.) n of 0 or below
// changes nothing; a null scroller is ignored.
void SCROLLSeek(SCROLL* scroll, std::int64_t n);
