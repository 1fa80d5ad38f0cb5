// TXTSCR: the character screen every effect draws into.
//
// A grid of `width` × `height` signed 32-bit cells holding character codes, row-major (cell
// (x, y) is element y × width + x). Code 32 is the blank cell. Codes written through TXTSCRPut
// and everything built on it pass through a signed 8-bit character and are stored
// sign-extended (byte 200 is stored as -56); TXTSCRFill and TXTSCRPutValue store the full
// 32-bit value. Every drawing operation clips silently: only cells on the screen are written.
//
// The current text screen is the one created last; the effects bind to it when they are
// constructed. TXTSCRFree releases a screen and, when it was the current one, leaves none
// current; the demo's scene releases its screen that way with the rest of the scene. Every
// operation given a null screen (or a null text or stream) does nothing.
#pragma once

#include <cstdint>
#include <cstdio>

struct TXTSCR {
    std::int32_t width;
    std::int32_t height;
    std::int32_t* cells;  // owned; width × height cells
};

// A new 80 × 25 blank screen, which becomes the current text screen. Null when it cannot
// be allocated (the current text screen is then unchanged).
TXTSCR* TXTSCRNew();

// The text screen created last, or null before the first TXTSCRNew and after that screen
// is freed.
TXTSCR* TXTSCRCurrent();

// Releases *screen with its cells and sets *screen to null; if it was the current text
// screen, there is none afterwards. Effects still bound to it must not be used again. A null
// address or *screen is ignored.
void TXTSCRFree(TXTSCR** screen);

// Replaces the cells by width × height blank cells; nothing of the old content survives.
// A negative or unrepresentable size, one beyond the pixel budget (moire/util/budget.h), or a
// failed allocation, leaves a 0 × 0 screen.
void TXTSCRSetSize(TXTSCR* screen, std::int32_t width, std::int32_t height);

// Stores value, unchanged, in every cell.
void TXTSCRFill(TXTSCR* screen, std::int32_t value);

// Stores code, sign-extended, in cell (x, y) if it lies on the screen.
void TXTSCRPut(TXTSCR* screen, std::int32_t x, std::int32_t y, std::int8_t code);

// Stores value, unchanged, in cell (x, y) if it lies on the screen.
void TXTSCRPutValue(TXTSCR* screen, std::int32_t x, std::int32_t y, std::int32_t value);

// Writes the grid to an open stream as text, one byte per cell (its low byte), every column
// of every row: a newline, then the rows separated by newlines, no newline after the last
// row; then flushes. The stream stays open.
void TXTSCRDump(const TXTSCR* screen, std::FILE* stream);

// Writes a multi-line text with its first character at (x, y): a newline goes to the start
// column of the next row; every other character, the space included, is written.
void TXTSCRPrint(TXTSCR* screen, std::int32_t x, std::int32_t y, const char* text);

// Fills columns x1 to x2 (in either order) of row y.
void TXTSCRHLine(TXTSCR* screen, std::int32_t x1, std::int32_t x2, std::int32_t y,
                 std::int8_t code);

// Fills rows y1 to y2 (in either order) of column x.
void TXTSCRVLine(TXTSCR* screen, std::int32_t y1, std::int32_t y2, std::int32_t x,
                 std::int8_t code);

// Fills the rectangle with corners (x1, y1) and (x2, y2), both included, in any order.
void TXTSCRFillRect(TXTSCR* screen, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2, std::int8_t code);

// Draws a straight line from (x1, y1) to (x2, y2), both end cells included; the same cells
// whichever end comes first. One cell per step along the longer axis, the other coordinate
// carried in 16.16 fixed point from the middle of the left end cell (exact at both ends for
// spans up to 32768 cells); a steep line going up is the mirror image of the one going down.
// Ends may lie anywhere: only the cells on the screen are walked.
void TXTSCRLine(TXTSCR* screen, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                std::int8_t code);
