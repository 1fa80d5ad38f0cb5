// CHECKER: one checkerboard of squares of a single character code on the text screen.
//
// The board's column offset, row offset and square side are read from three sequences of
// signed 32-bit elements, so stepping the layer every frame slides the board and lets its
// squares breathe. A draw writes only the layer's own squares and leaves every other cell
// as it was, which is what lets several layers overlap into moiré patterns.
//
// After a draw, cell (c, r) holds `code` exactly when ⌊(c − X) / s⌋ + ⌊(r − Y) / s⌋ is odd,
// where X and Y are the offsets and s is the magnitude of the size (a size of 0 counts as 1).
//
// Ownership: the layer owns the three sequences CHECKERNew made and releases them in
// CHECKERFree, whether they are still bound or the owner has bound others in their place; so
// an owner never releases those itself. Sequences the owner binds stay the owner's: the
// layer never releases them, since it cannot know who else still uses them.
#pragma once

#include <cstdint>

#include "moire/fx/seq.h"
#include "moire/text/txtscr.h"

struct CHECKER {
    TXTSCR* screen;    // borrowed; the current text screen at construction
    SEQ* xSeq;         // column offset, one signed 32-bit value per element
    SEQ* ySeq;         // row offset, one signed 32-bit value per element
    SEQ* sizeSeq;      // side of a square in cells, one signed 32-bit value per element
    std::int8_t code;  // written into every cell of every square; 79 by default
    SEQ* ownSeqs[3];   // the sequences CHECKERNew made; released by CHECKERFree only
};

// A new layer on the current text screen with code 79, stepping over the default tables: 38
// column offsets swinging ±8, 38 row offsets swinging ±6, 150 sizes growing 2 … 16 and back.
// Null, with nothing allocated, when there is no current text screen or an allocation fails.
CHECKER* CHECKERNew();

// Releases the layer and the three sequences CHECKERNew made, bound or not; never a sequence
// the owner bound. A null layer is ignored.
void CHECKERFree(CHECKER* layer);

// Draws the board for the current elements of the three sequences; allocates nothing. A null
// layer, a layer without a screen, or one with a missing or unusable sequence (SEQUsable), or
// one whose elements are narrower than 32 bits, draws nothing.
void CHECKERDraw(CHECKER* layer);

// Steps the column, row and size sequences once each, in that order. A null layer is ignored.
void CHECKERStep(CHECKER* layer);

// The layer as n CHECKERSteps would leave it, in constant time whatever n: SEQSeek by n on the
// column, row and size sequences, each that is not null. n of 0 or below changes nothing; a
// null layer is ignored.
void CHECKERSeek(CHECKER* layer, std::int64_t n);
