// TERMVIEW: a text screen as a terminal shows it, written as the bytes that bring the terminal
// from the last frame to this one.
//
// Each text-screen cell becomes one terminal cell, as its look (look.h) says, in the colours of
// the view's depth. A view remembers what the terminal shows and writes only the cells that
// changed, moving the cursor and changing colours only where it must (a cell whose picture its
// twin glyph draws in swapped colours, a space on a colour as a full block of it, an upper half
// as a lower one, a light shade as a dark one, is written in the form that needs fewer colour
// changes); a frame in which nothing changed is no bytes at all. The bytes of a frame are wrapped
// in the synchronized-update sequences (terminals that know them show the frame at once, the others
// ignore them). The first frame, and the first after a resize, a new fit or TERMVIEWForget, clears
// the terminal and draws everything.
//
// A terminal smaller than the text screen shows the best that fits (TERMFitScreen), and a
// notice in the top line says which for the first three seconds.
//
// Pure: no system calls and no clock. The caller writes the bytes and passes the time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "moire/term/colour.h"
#include "moire/term/look.h"
#include "moire/text/txtscr.h"

// How a text screen is fitted into a terminal.
enum class TERMFitKind {
    Whole,   // every cell as a character, the screen in the middle of the terminal
    Middle,  // cells as characters, the middle of the screen where it does not fit
    Halves,  // two text rows in each terminal line with half blocks, in their mean colours
};

struct TERMFIT {
    TERMFitKind kind;
    std::int32_t left, top;       // where the picture starts in the terminal, 0-based
    std::int32_t columns, lines;  // its size in terminal cells
    std::int32_t firstColumn;     // the first text-screen column shown
    std::int32_t firstRow;        // the first text-screen row shown
};

// The fit of a width × height text screen into a terminal of the given size. Whole when it
// fits; when the terminal is narrower, the middle columns. When it is shorter: Middle while at
// least three quarters of the rows fit (the cut rows are the screen's top and bottom), else
// Halves, whose lines show two rows each (the middle rows when even that does not fit). A
// terminal or screen without cells gives an empty fit.
TERMFIT TERMFitScreen(std::int32_t terminalColumns, std::int32_t terminalLines, std::int32_t width,
                      std::int32_t height);

// What a cell of the terminal is to show. Colours are values of the view's depth
// (TERMColourAt); kTermAnyColour where the glyph does not show that colour.
struct TERMCELL {
    char32_t glyph;
    std::uint32_t fg, bg;
    bool operator==(const TERMCELL&) const = default;
};
inline constexpr std::uint32_t kTermAnyColour = 0xFFFFFFFFu;

// The characters the terminal can show.
enum class TERMCharset {
    Utf8,   // the block and shade characters too
    Ascii,  // codes 32-126 only: tiles and half blocks become spaces in their mean colour
};

struct TERMVIEW {
    TERMDepth depth;
    TERMCharset charset;
    TERMCELL cells[kTermCodes];         // the look of each code at this depth and charset
    std::uint32_t meanRgb[kTermCodes];  // each code's mean colour, 0xRRGGBB (for Halves)
    std::uint32_t meanFg[kTermCodes];   // the same as an ink at this depth
    std::uint32_t meanBg[kTermCodes];   // the same as a background at this depth
    std::int32_t terminalColumns, terminalLines;
    TERMFIT fit;                // the fit of the last frame
    bool drawn;                 // `shown` holds what the terminal shows
    TERMCELL* shown;            // fit.columns × fit.lines; owned
    std::size_t shownCapacity;  // cells allocated
    char* bytes;                // the last frame's bytes; owned
    std::size_t capacity;       // bytes allocated
    std::size_t size;           // bytes in the last frame
    char notice[128];           // what the top line says for a while, or empty
    std::uint32_t noticeUntil;  // milliseconds, the time TERMVIEWFrame was given
};

// A new view for a terminal of the given depth and charset, with the looks from `looks` (null:
// every code blank), sized 0 × 0 until TERMVIEWResize. Null when it cannot be allocated.
TERMVIEW* TERMVIEWNew(const TERMLOOKS* looks, TERMDepth depth, TERMCharset charset);

// Releases *view and sets *view to null; a null address or *view is ignored.
void TERMVIEWFree(TERMVIEW** view);

// The terminal now has the given size (negative counts as 0, more than 65535 as 65535); the
// next frame draws everything.
void TERMVIEWResize(TERMVIEW* view, std::int32_t columns, std::int32_t lines);

// The terminal no longer shows what the view wrote (a frame was cut short): the next frame
// draws everything.
void TERMVIEWForget(TERMVIEW* view);

// Encodes the frame that shows screen, at now milliseconds (any clock that wraps at 2^32);
// view->bytes holds view->size bytes, 0 when nothing changed. Allocates only when the fit needs
// more room than before; when that fails, the frame is empty and the next one tries again. A
// null screen shows a screen of blanks of the last size.
void TERMVIEWFrame(TERMVIEW* view, const TXTSCR* screen, std::uint32_t now);

// The most bytes a frame of a fit with `cells` cells can take.
std::size_t TERMVIEWFrameBound(std::size_t cells);

// How long the notice of a fit other than Whole stays, in milliseconds.
inline constexpr std::uint32_t kTermNoticeMilliseconds = 3000;
