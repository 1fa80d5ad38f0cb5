/*
 * Turns a grid of text-screen codes into the escape sequences and glyphs that bring a terminal up
 * to date. A view is made with one ready terminal cell per code and then given a size; each frame
 * fits the screen, works out what every terminal cell should show and compares it with the record
 * in `shown`. Cells that differ go through a Writer, which appends to the view's byte buffer. That
 * buffer is reserved for the worst case beforehand, so the size formula and the Writer's sequences
 * must change together. While `drawn` is false, `shown` is not to be believed and the next frame
 * clears the terminal first.
 */
#include "moire/term/view.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "moire/util/alloc_internal.h"

namespace {

// Also keeps cursor positions to five digits, which the 14 bytes for a move in kCellBound rely on.
constexpr std::int32_t kLargestSide = 65535;  // what a terminal can report of its size
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kNoticeInk = 0x000000;
constexpr std::uint32_t kNoticePaper = 0xE5E5E5;

constexpr char kBeginUpdate[] = "\x1b[?2026h";
constexpr char kEndUpdate[] = "\x1b[?2026l";
// The colours are reset before the erase because many terminals fill erased cells with the current
// background.
constexpr char kClear[] = "\x1b[0m\x1b[2J";
// The most a cell takes: a cursor move with two five-digit numbers, both colours and a glyph.
constexpr std::size_t kCellBound = 14 + 4 + 2 * kTermColourParameters + 4;
// Each sizeof counts a closing zero byte that is not sent, so this is three bytes more than a
// frame needs.
constexpr std::size_t kFrameOverhead = sizeof kBeginUpdate + sizeof kEndUpdate + sizeof kClear;

// A cell that shows one colour is a space on it, however it was reached.
TERMCELL Settle(TERMCELL cell) {
    // Cells are compared field by field from frame to frame, so one picture should have one form.
    // A half block with the same colour above and below becomes a space here, and a colour that
    // the glyph hides becomes kTermAnyColour, so that a change in it alone causes no write.
    if (cell.glyph != U' ' && cell.glyph != kTermFullBlock && cell.fg == cell.bg) {
        return {U' ', kTermAnyColour, cell.bg};
    }
    if (cell.glyph == U' ') cell.fg = kTermAnyColour;
    if (cell.glyph == kTermFullBlock) cell.bg = kTermAnyColour;
    return cell;
}

// A background of one colour; at 16 colours one of the bright eight is drawn as a full block
// instead, since a background cannot be bright there.
TERMCELL Solid(TERMDepth depth, TERMCharset charset, std::uint32_t rgb) {
    // The ink is looked up first because only its index tells whether the colour is one of the
    // bright eight (8 to 15). An Ascii view has no full block to use and takes the background
    // form.
    const std::uint32_t ink = TERMColourAt(depth, rgb, false);
    if (depth == TERMDepth::Basic16 && ink >= 8 && charset == TERMCharset::Utf8) {
        return {kTermFullBlock, ink, kTermAnyColour};
    }
    return {U' ', kTermAnyColour, TERMColourAt(depth, rgb, true)};
}

TERMCELL CellFor(TERMDepth depth, TERMCharset charset, const TERMLOOK& look) {
    if (look.glyph == U' ') return Solid(depth, charset, look.bg);
    // Comes before the Ascii test below: a full block is above 126 too, but it has one plain
    // colour, its ink, and needs no mean.
    if (look.glyph == kTermFullBlock) {
        return Solid(depth, charset, look.fg);
    }
    if (look.glyph > 126 && charset == TERMCharset::Ascii) return Solid(depth, charset, look.mean);
    return Settle(
        {look.glyph, TERMColourAt(depth, look.fg, false), TERMColourAt(depth, look.bg, true)});
}

// Averages each 8-bit channel by itself, rounding halves up: 0x00 and 0xE5 give (0 + 229 + 1) / 2
// = 115 = 0x73. Two channels of 255 give 255, so nothing carries into the next channel.
std::uint32_t Average(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + 1) / 2) << shift;
    }
    return out;
}

// The code of cell (x, y), or -1 for a cell off the screen or a code without a look: both
// show as blanks.
std::int32_t CodeAt(const TXTSCR* screen, std::int32_t x, std::int32_t y) {
    if (screen == nullptr || x < 0 || y < 0 || x >= screen->width || y >= screen->height) {
        return -1;
    }
    // The index is computed in 64 bits so that a large screen cannot overflow it.
    const std::int32_t code = screen->cells[static_cast<std::int64_t>(y) * screen->width + x];
    return code >= 0 && code < kTermCodes ? code : -1;
}

// Appends the bytes of a frame, keeping track of where the cursor is and which colours are
// set, so that each cell costs only what differs from the one written before it.
class Writer {
  public:
    // `out` must have room for the whole frame, since no method here checks for space;
    // TERMVIEWFrame reserves TERMVIEWFrameBound bytes first. `columns` is the width of the
    // terminal, not of the fit, because it decides where the cursor would wrap.
    Writer(char* out, std::int32_t columns, TERMDepth depth)
        : start_(out), out_(out), columns_(columns), depth_(depth) {}

    void Raw(const char* text, std::size_t size) {
        std::memcpy(out_, text, size);
        out_ += size;
    }
    void Forget() {
        x_ = y_ = -1;
        fg_ = bg_ = kTermAnyColour;
    }

    void Put(std::int32_t x, std::int32_t y, const TERMCELL& asked) {
        Move(x, y);
        // The cell, or its twin in swapped colours where that needs fewer colour changes.
        TERMCELL cell = asked;
        TERMCELL twin{};
        // A tie keeps the asked form. Example: with ink X and background Y set, an upper half in Y
        // over X needs both colours changed, while its twin, a lower half in X on Y, needs none
        // and costs just its 3 glyph bytes.
        if (Twin(asked, &twin) && Cost(twin) < Cost(asked)) cell = twin;
        // A colour that the glyph hides is neither sent nor recorded. It may be kTermAnyColour,
        // which is no colour to encode, and fg_ and bg_ must stay what the terminal really has.
        const bool fg = cell.glyph != U' ' && cell.fg != fg_;
        const bool bg = cell.glyph != kTermFullBlock && cell.bg != bg_;
        if (fg || bg) {
            Raw("\x1b[", 2);
            if (fg) out_ += TERMColourParameters(depth_, cell.fg, false, out_);
            // Both colours share one sequence, ESC [ ink ; background m, which is what Cost
            // counts.
            if (fg && bg) *out_++ = ';';
            if (bg) out_ += TERMColourParameters(depth_, cell.bg, true, out_);
            *out_++ = 'm';
            if (fg) fg_ = cell.fg;
            if (bg) bg_ = cell.bg;
        }
        out_ += TERMUtf8(cell.glyph, out_);
        // At the last column the cursor stays put (or waits to wrap): taken as unknown.
        x_ = x + 1 < columns_ ? x + 1 : -1;
    }

    std::size_t Size() const { return static_cast<std::size_t>(out_ - start_); }

  private:
    // The same picture with the colours swapped: a space on a colour and a full block of it, a
    // half or an edge block and its complement, a shade and the shade of the other share (the
    // medium one its own twin). At 16 colours only where the new background is one of the dark
    // eight.
    bool Twin(const TERMCELL& cell, TERMCELL* twin) const {
        // In each pair, one glyph's ink covers exactly the part that the other leaves to the
        // background. A new pair must keep to that, or the swap would change the picture.
        static constexpr char32_t kPairs[][2] = {
            {U' ', kTermFullBlock},
            {kTermUpperHalf, kTermLowerHalf},
            {kTermLeftHalf, kTermRightHalf},
            {kTermUpperEighth, U'\u2587'},
            {kTermRightEighth, U'\u2589'},
            {kTermLightShade, kTermDarkShade},
            {kTermMediumShade, kTermMediumShade},
        };
        for (const auto& pair : kPairs) {
            for (int side = 0; side < 2; ++side) {
                if (cell.glyph != pair[side]) continue;
                *twin = {pair[1 - side], cell.bg, cell.fg};
                // The swap moves the hidden colour to the other side, so it is marked as hidden
                // again there.
                if (twin->glyph == U' ') twin->fg = kTermAnyColour;
                if (twin->glyph == kTermFullBlock) twin->bg = kTermAnyColour;
                return depth_ != TERMDepth::Basic16 || twin->bg == kTermAnyColour || twin->bg < 8;
            }
        }
        // Letters and other glyphs have no complement and are written as asked.
        return false;
    }

    // The bytes a cell takes from here: its colour changes and its glyph.
    std::size_t Cost(const TERMCELL& cell) const {
        char scratch[kTermColourParameters];
        // Three bytes is the UTF-8 length of the block and shade characters, the glyphs above
        // ASCII that have a twin.
        std::size_t bytes = cell.glyph < 0x80 ? 1 : 3;
        const bool fg = cell.glyph != U' ' && cell.fg != fg_;
        const bool bg = cell.glyph != kTermFullBlock && cell.bg != bg_;
        // The 1 added for each colour stands for the `;` or the `m` after it; the 2 at the end is
        // the ESC [ that opens the sequence.
        if (fg) bytes += TERMColourParameters(depth_, cell.fg, false, scratch) + 1;
        if (bg) bytes += TERMColourParameters(depth_, cell.bg, true, scratch) + 1;
        return bytes + (fg || bg ? 2 : 0);
    }

    void Move(std::int32_t x, std::int32_t y) {
        if (x == x_ && y == y_) return;
        char text[32];
        int n = 0;
        // A step to the right within a known line needs no line number: from column 4 to column 7
        // is ESC [ 3 C. An unknown column (-1) or a step to the left takes an absolute position.
        if (y == y_ && x_ >= 0 && x > x_) {
            n = x - x_ == 1 ? std::snprintf(text, sizeof text, "\x1b[C")
                            : std::snprintf(text, sizeof text, "\x1b[%dC", x - x_);
        } else if (x == 0) {
            n = std::snprintf(text, sizeof text, "\x1b[%dH", y + 1);
        } else {
            n = std::snprintf(text, sizeof text, "\x1b[%d;%dH", y + 1, x + 1);
        }
        Raw(text, static_cast<std::size_t>(n));
        x_ = x;
        y_ = y;
    }

    char* start_;
    char* out_;
    std::int32_t columns_;
    TERMDepth depth_;
    // -1 matches no cell, so the first Put of a frame writes an absolute position whatever the
    // last frame left behind.
    std::int32_t x_ = -1, y_ = -1;
    // No colour that a cell shows has this value, so the first ink and the first background used
    // in a frame are sent.
    std::uint32_t fg_ = kTermAnyColour, bg_ = kTermAnyColour;
};

bool SameFit(const TERMFIT& a, const TERMFIT& b) {
    return a.kind == b.kind && a.left == b.left && a.top == b.top && a.columns == b.columns &&
           a.lines == b.lines && a.firstColumn == b.firstColumn && a.firstRow == b.firstRow;
}

// Empties the notice first, so that a fit of Whole or a null screen also ends one still showing.
void SetNotice(TERMVIEW* view, const TERMFIT& fit, const TXTSCR* screen, std::uint32_t now) {
    view->notice[0] = '\0';
    if (fit.kind == TERMFitKind::Whole || screen == nullptr) return;
    const int columns = view->terminalColumns, lines = view->terminalLines;
    if (fit.kind == TERMFitKind::Middle) {
        std::snprintf(view->notice, sizeof view->notice,
                      "moire: a %dx%d terminal shows the middle %dx%d of the %dx%d screen", columns,
                      lines, fit.columns, fit.lines, screen->width, screen->height);
    } else {
        std::snprintf(view->notice, sizeof view->notice,
                      "moire: a %dx%d terminal shows two rows a line as blocks; %dx%d shows "
                      "the letters",
                      columns, lines, screen->width, screen->height);
    }
    // May wrap past 2^32; TERMVIEWFrame compares by a signed difference to allow for it.
    view->noticeUntil = now + kTermNoticeMilliseconds;
}

// Makes room for a fit of `cells` cells. Buffers grow but do not shrink, and each old one is freed
// after its replacement is there, so a failure leaves the view with valid pointers. The old
// contents are not carried over.
bool Reserve(TERMVIEW* view, std::size_t cells) {
    if (cells > view->shownCapacity) {
        auto* shown = static_cast<TERMCELL*>(ALLOCZeroed(cells, sizeof(TERMCELL)));
        if (shown == nullptr) return false;
        std::free(view->shown);
        view->shown = shown;
        view->shownCapacity = cells;
    }
    const std::size_t bound = TERMVIEWFrameBound(cells);
    if (bound > view->capacity) {
        auto* bytes = static_cast<char*>(ALLOCZeroed(bound, 1));
        if (bytes == nullptr) return false;
        std::free(view->bytes);
        view->bytes = bytes;
        view->capacity = bound;
    }
    return true;
}

}  // namespace

TERMFIT TERMFitScreen(std::int32_t terminalColumns, std::int32_t terminalLines, std::int32_t width,
                      std::int32_t height) {
    TERMFIT fit{TERMFitKind::Whole, 0, 0, 0, 0, 0, 0};
    // An empty fit is Whole with zero sizes, equal to the zeroed fit of a new view.
    if (terminalColumns <= 0 || terminalLines <= 0 || width <= 0 || height <= 0) return fit;
    fit.columns = std::min(terminalColumns, width);
    fit.left = (terminalColumns - fit.columns) / 2;
    fit.firstColumn = (width - fit.columns) / 2;
    const bool narrow = fit.columns < width;
    if (terminalLines >= height) {
        fit.kind = narrow ? TERMFitKind::Middle : TERMFitKind::Whole;
        fit.lines = height;
        fit.top = (terminalLines - height) / 2;
    } else if (static_cast<std::int64_t>(terminalLines) * 4 >=
               static_cast<std::int64_t>(height) * 3) {
        fit.kind = TERMFitKind::Middle;
        fit.lines = terminalLines;
        fit.firstRow = (height - terminalLines) / 2;
    } else {
        fit.kind = TERMFitKind::Halves;
        // An odd last row gets a line of its own: 25 rows make 13 lines, the last with black
        // below.
        const std::int32_t pairs = height / 2 + height % 2;
        fit.lines = std::min(terminalLines, pairs);
        fit.top = (terminalLines - fit.lines) / 2;
        // With 25 rows on 10 lines, 20 rows are shown and the first is (25 - 20) / 2 = 2. With all
        // 13 lines the difference is -1, which must not become a negative row.
        fit.firstRow = std::max(0, (height - 2 * fit.lines) / 2);
    }
    return fit;
}

TERMVIEW* TERMVIEWNew(const TERMLOOKS* looks, TERMDepth depth, TERMCharset charset) {
    auto* view = static_cast<TERMVIEW*>(ALLOCZeroed(1, sizeof(TERMVIEW)));
    if (view == nullptr) return nullptr;
    view->depth = depth;
    view->charset = charset;
    // The looks are turned into cells here and not kept, so later changes to them do not reach
    // this view. Doing it once leaves a frame with table lookups for its codes.
    for (std::int32_t code = 0; code < kTermCodes; ++code) {
        const TERMLOOK look = TERMLOOKOf(looks, looks != nullptr ? code : -1);
        view->cells[code] = CellFor(depth, charset, look);
        view->meanRgb[code] = look.mean;
        view->meanFg[code] = TERMColourAt(depth, look.mean, false);
        view->meanBg[code] = TERMColourAt(depth, look.mean, true);
    }
    return view;
}

void TERMVIEWFree(TERMVIEW** view) {
    if (view == nullptr || *view == nullptr) return;
    std::free((*view)->shown);
    std::free((*view)->bytes);
    std::free(*view);
    *view = nullptr;
}

void TERMVIEWResize(TERMVIEW* view, std::int32_t columns, std::int32_t lines) {
    if (view == nullptr) return;
    view->terminalColumns = std::clamp(columns, 0, kLargestSide);
    view->terminalLines = std::clamp(lines, 0, kLargestSide);
    view->drawn = false;
}

void TERMVIEWForget(TERMVIEW* view) {
    if (view != nullptr) view->drawn = false;
}

// Holds because a frame calls Put at most once for a cell. A sequence added to Put or to
// TERMVIEWFrame must be counted in kCellBound or kFrameOverhead.
std::size_t TERMVIEWFrameBound(std::size_t cells) {
    return cells * kCellBound + kFrameOverhead;
}

void TERMVIEWFrame(TERMVIEW* view, const TXTSCR* screen, std::uint32_t now) {
    if (view == nullptr) return;
    // Set before the early returns below, which leave the caller an empty frame.
    view->size = 0;
    const std::int32_t width = screen != nullptr ? screen->width : view->fit.columns;
    const std::int32_t height = screen != nullptr ? screen->height : view->fit.lines;
    const TERMFIT fit = TERMFitScreen(view->terminalColumns, view->terminalLines, width, height);
    const bool newFit = !SameFit(fit, view->fit);
    const auto cells = static_cast<std::size_t>(fit.columns) * static_cast<std::size_t>(fit.lines);
    if (!Reserve(view, cells)) {
        // One buffer may have been replaced before the other failed, so `shown` may no longer
        // match the terminal.
        view->drawn = false;
        return;
    }
    if (newFit || !view->drawn) {
        if (newFit) SetNotice(view, fit, screen, now);
        view->fit = fit;
    }
    // The signed difference works across the wrap: at now = 0xFFFFFF00 the end is 0x00000AB8, and
    // the difference is -3000, still showing.
    const bool noticeShown =
        view->notice[0] != '\0' && static_cast<std::int32_t>(now - view->noticeUntil) < 0;
    // Emptied for good, or the signed test would show the notice again once the clock had run 2^31
    // milliseconds further. The cells it covered then differ from `shown` and are drawn again.
    if (!noticeShown) view->notice[0] = '\0';
    const auto noticeLength = static_cast<std::int32_t>(std::strlen(view->notice));

    Writer out(view->bytes, view->terminalColumns, view->depth);
    out.Raw(kBeginUpdate, sizeof kBeginUpdate - 1);
    // Measured before the clear, so that a frame with a clear counts as one with content even if
    // no cell follows.
    const std::size_t empty = out.Size();
    if (!view->drawn) {
        out.Raw(kClear, sizeof kClear - 1);
        // Nothing a frame draws is a zero glyph, so every cell differs from this.
        std::fill_n(view->shown, cells, TERMCELL{0, 0, 0});
        out.Forget();
    }
    const TERMCELL blank = Solid(view->depth, view->charset, kBlack);
    const TERMCELL noticeCell = {U' ', TERMColourAt(view->depth, kNoticeInk, false),
                                 TERMColourAt(view->depth, kNoticePaper, true)};
    // A half block's colours: the mean of the cell above and of the cell below.
    const auto meanRgb = [view](std::int32_t code) {
        return code >= 0 ? view->meanRgb[code] : kBlack;
    };
    const std::uint32_t blackFg = TERMColourAt(view->depth, kBlack, false);
    const std::uint32_t blackBg = TERMColourAt(view->depth, kBlack, true);
    const auto meanFg = [&](std::int32_t code) { return code >= 0 ? view->meanFg[code] : blackFg; };
    const auto meanBg = [&](std::int32_t code) { return code >= 0 ? view->meanBg[code] : blackBg; };
    for (std::int32_t line = 0; line < fit.lines; ++line) {
        for (std::int32_t column = 0; column < fit.columns; ++column) {
            const std::int32_t x = fit.firstColumn + column;
            TERMCELL want;
            // The notice lies over the picture's own top line and is cut at the fit's width.
            if (line == 0 && column < noticeLength) {
                want = noticeCell;
                want.glyph = static_cast<unsigned char>(view->notice[column]);
            } else if (fit.kind != TERMFitKind::Halves) {
                const std::int32_t code = CodeAt(screen, x, fit.firstRow + line);
                want = code >= 0 ? view->cells[code] : blank;
            } else {
                const std::int32_t upper = CodeAt(screen, x, fit.firstRow + 2 * line);
                const std::int32_t lower = CodeAt(screen, x, fit.firstRow + 2 * line + 1);
                if (view->charset == TERMCharset::Ascii) {
                    want =
                        Solid(view->depth, view->charset, Average(meanRgb(upper), meanRgb(lower)));
                } else if (view->depth == TERMDepth::Basic16 && meanFg(upper) >= 8 &&
                           meanFg(upper) == meanFg(lower)) {
                    // At 16 colours a bright colour cannot be a background: both halves of
                    // one bright colour are a full block of it.
                    want = {kTermFullBlock, meanFg(upper), kTermAnyColour};
                } else {
                    // The upper row is the ink and the lower one the background; Settle makes a
                    // space of it when both are the same colour.
                    want = Settle({kTermUpperHalf, meanFg(upper), meanBg(lower)});
                }
            }
            TERMCELL& shown = view->shown[static_cast<std::size_t>(line) * fit.columns + column];
            if (want == shown) continue;
            out.Put(fit.left + column, fit.top + line, want);
            // Records the cell that was asked for, even if Put wrote its twin, since the next
            // frame compares against asked cells.
            shown = want;
        }
    }
    // Set before the caller has written anything, so a write that is cut short must be followed by
    // TERMVIEWForget.
    view->drawn = true;
    // Only the opening sequence is in the buffer; the size stays 0 and nothing is sent.
    if (out.Size() == empty) return;
    out.Raw(kEndUpdate, sizeof kEndUpdate - 1);
    view->size = out.Size();
}
