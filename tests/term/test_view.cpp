// The frames a view writes, read back by a small terminal of the test's own: after every frame
// the terminal shows each cell's look, whatever changed; frames write only what changed; a
// small terminal gets the fit it should, with the notice for a while.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "moire/img/pnm.h"
#include "moire/term/view.h"
#include "tests/support/owners.h"

namespace {

using ViewPtr = std::unique_ptr<TERMVIEW, moire::FreeAt<TERMVIEWFree>>;

constexpr std::uint32_t kDefault = 0xFFFFFFFEu;  // the terminal's own colour, after a reset

// What a terminal shows: a grid of glyphs with their colours, as numbers of the view's depth.
struct Shown {
    char32_t glyph = U' ';
    std::uint32_t fg = kDefault, bg = kDefault;
};

// Takes exactly the sequences a view writes (cursor position and forward, erase, colours, the
// private modes) and fails the test on anything else.
class Terminal {
  public:
    Terminal(std::int32_t columns, std::int32_t lines)
        : columns_(columns), lines_(lines), cells_(static_cast<std::size_t>(columns * lines)) {}

    void Feed(const char* bytes, std::size_t size) {
        std::size_t i = 0;
        while (i < size) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b) {
                ASSERT_LT(i + 1, size);
                ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences";
                std::size_t end = i + 2;
                while (end < size && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
                ASSERT_LT(end, size) << "a cut sequence";
                Control(std::string(bytes + i + 2, end - i - 2), bytes[end]);
                i = end + 1;
                continue;
            }
            char32_t glyph = b;
            std::size_t length = 1;
            if (b >= 0xF0) {
                glyph = b & 0x07;
                length = 4;
            } else if (b >= 0xE0) {
                glyph = b & 0x0F;
                length = 3;
            } else if (b >= 0xC0) {
                glyph = b & 0x1F;
                length = 2;
            }
            ASSERT_LE(i + length, size);
            for (std::size_t k = 1; k < length; ++k) glyph = glyph << 6 | (bytes[i + k] & 0x3F);
            i += length;
            ASSERT_TRUE(x_ < columns_ && y_ < lines_) << "a glyph off the terminal";
            cells_[static_cast<std::size_t>(y_ * columns_ + x_)] = {glyph, fg_, bg_};
            if (x_ + 1 < columns_) ++x_;  // no wrap at the margin
        }
    }

    const Shown& At(std::int32_t x, std::int32_t y) const {
        return cells_[static_cast<std::size_t>(y * columns_ + x)];
    }
    bool Cleared() const { return clears_ > 0; }
    void ResetCounts() { clears_ = 0; }

  private:
    std::vector<std::int32_t> Numbers(const std::string& text) {
        std::vector<std::int32_t> numbers;
        std::int32_t n = 0;
        bool any = false;
        for (const char c : text) {
            if (c == ';') {
                numbers.push_back(any ? n : -1);
                n = 0;
                any = false;
            } else {
                n = n * 10 + (c - '0');
                any = true;
            }
        }
        numbers.push_back(any ? n : -1);
        return numbers;
    }

    void Control(const std::string& text, char final) {
        if (!text.empty() && text[0] == '?') {
            ASSERT_TRUE(final == 'h' || final == 'l');
            return;
        }
        const std::vector<std::int32_t> p = Numbers(text);
        switch (final) {
            case 'H':
                y_ = (p[0] < 1 ? 1 : p[0]) - 1;
                x_ = (p.size() < 2 || p[1] < 1 ? 1 : p[1]) - 1;
                break;
            case 'C':
                x_ = std::min(columns_ - 1, x_ + (p[0] < 1 ? 1 : p[0]));
                break;
            case 'J':
                ASSERT_EQ(p[0], 2);
                std::fill(cells_.begin(), cells_.end(), Shown{U' ', fg_, bg_});
                ++clears_;
                break;
            case 'm':
                Colours(p);
                break;
            default:
                FAIL() << "unexpected sequence ending in " << final;
        }
    }

    void Colours(const std::vector<std::int32_t>& p) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            const std::int32_t n = p[i];
            if (n == 0) {
                fg_ = bg_ = kDefault;
            } else if ((n == 38 || n == 48) && i + 1 < p.size()) {
                std::uint32_t& target = n == 38 ? fg_ : bg_;
                if (p[i + 1] == 5) {
                    target = static_cast<std::uint32_t>(p[i + 2]);
                    i += 2;
                } else {
                    ASSERT_EQ(p[i + 1], 2);
                    target = static_cast<std::uint32_t>(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
                    i += 4;
                }
            } else if (n >= 30 && n <= 37) {
                fg_ = static_cast<std::uint32_t>(n - 30);
            } else if (n >= 90 && n <= 97) {
                fg_ = static_cast<std::uint32_t>(n - 90 + 8);
            } else if (n >= 40 && n <= 47) {
                bg_ = static_cast<std::uint32_t>(n - 40);
            } else {
                FAIL() << "unexpected colour parameter " << n;
            }
        }
    }

    std::int32_t columns_, lines_;
    std::vector<Shown> cells_;
    std::int32_t x_ = 0, y_ = 0;
    std::uint32_t fg_ = kDefault, bg_ = kDefault;
    int clears_ = 0;
};

const TERMLOOKS& ShippedLooks() {
    static TERMLOOKS looks = [] {
        FontPtr font(FONTNew());
        font->cellWidth = 8;
        font->cellHeight = 8;
        font->image = IMGLoadPNM(MOIRE_SOURCE_DIR "/data/font8x8.ppm");
        TERMLOOKS made;
        TERMLOOKSFromFont(font.get(), &made);
        return made;
    }();
    return looks;
}

// The same picture in one form: a glyph that draws the complement of another, in swapped
// colours, is taken as that other (a full block of a colour as a space on it, a lower half as an
// upper half, ...). The shades of a quarter and three quarters are each other's twins, the medium
// shade its own: the one whose ink is the smaller colour value stands for both.
TERMCELL Canonical(TERMCELL cell) {
    static constexpr char32_t kPairs[][2] = {
        {U' ', kTermFullBlock},          {kTermUpperHalf, kTermLowerHalf},
        {kTermLeftHalf, kTermRightHalf}, {kTermUpperEighth, U'\u2587'},
        {kTermRightEighth, U'\u2589'},   {kTermLightShade, kTermDarkShade},
    };
    for (const auto& pair : kPairs) {
        if (cell.glyph == pair[1]) cell = {pair[0], cell.bg, cell.fg};
    }
    if (cell.glyph == kTermMediumShade && cell.fg > cell.bg) std::swap(cell.fg, cell.bg);
    if (cell.glyph == U' ') cell.fg = kTermAnyColour;
    return cell;
}

// Whether the terminal's cell shows what `want` describes: its glyph, and the colours that
// glyph shows, in either of the forms that draw the same picture.
::testing::AssertionResult Shows(const Shown& shown, const TERMCELL& want) {
    const TERMCELL have = Canonical({shown.glyph, shown.fg, shown.bg});
    const TERMCELL wanted = Canonical(want);
    if (have.glyph != wanted.glyph) {
        return ::testing::AssertionFailure()
               << "glyph U+" << std::hex << static_cast<std::uint32_t>(shown.glyph) << " for U+"
               << static_cast<std::uint32_t>(want.glyph);
    }
    if (wanted.glyph != U' ' && have.fg != wanted.fg) {
        return ::testing::AssertionFailure() << "ink " << have.fg << " for " << wanted.fg;
    }
    if (have.bg != wanted.bg) {
        return ::testing::AssertionFailure() << "background " << have.bg << " for " << wanted.bg;
    }
    return ::testing::AssertionSuccess();
}

// The codes a frame may hold: blanks, tiles of all palettes, letters, and codes without looks.
constexpr std::int32_t kCodes[] = {32, 32,  0,   1,   2,   4,   5,   6,   8,  9,
                                   10, 'O', 'R', 'V', 'A', '#', '|', -56, 300};

struct Kind {
    TERMDepth depth;
    TERMCharset charset;
};
constexpr Kind kKinds[] = {
    {TERMDepth::True24, TERMCharset::Utf8},   {TERMDepth::Palette256, TERMCharset::Utf8},
    {TERMDepth::Basic16, TERMCharset::Utf8},  {TERMDepth::True24, TERMCharset::Ascii},
    {TERMDepth::Basic16, TERMCharset::Ascii},
};

TEST(TermView, EveryFrameLeavesTheTerminalShowingTheScreen) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(std::string(TERMDepthName(kind.depth)) +
                     (kind.charset == TERMCharset::Utf8 ? " UTF-8" : " ASCII"));
        ViewPtr view(TERMVIEWNew(&ShippedLooks(), kind.depth, kind.charset));
        ASSERT_TRUE(view);
        // A terminal larger than the screen: the screen in its middle, the rest left alone.
        TERMVIEWResize(view.get(), 84, 53);
        Terminal terminal(84, 53);
        ScreenPtr screen(TXTSCRNew());
        TXTSCRSetSize(screen.get(), 80, 50);
        std::mt19937 random(7);
        for (int frame = 0; frame < 60; ++frame) {
            // Some frames change a few cells, some many, one none at all.
            const int changes = frame == 30 ? 0 : frame % 3 == 0 ? 2000 : 40;
            for (int i = 0; i < changes; ++i) {
                screen->cells[random() % 4000] = kCodes[random() % std::size(kCodes)];
            }
            TERMVIEWFrame(view.get(), screen.get(), 0);
            ASSERT_LE(view->size, view->capacity);
            if (changes == 0) {
                EXPECT_EQ(view->size, 0u);
            }
            terminal.Feed(view->bytes, view->size);
            for (std::int32_t y = 0; y < 50; ++y) {
                for (std::int32_t x = 0; x < 80; ++x) {
                    const std::int32_t code = screen->cells[y * 80 + x];
                    const TERMCELL want =
                        view->cells[code >= 0 && code < kTermCodes ? code : 3];  // 3: no ink
                    ASSERT_TRUE(Shows(terminal.At(x + 2, y + 1), want))
                        << "frame " << frame << " cell " << x << "," << y;
                }
            }
            ASSERT_EQ(terminal.At(0, 0).bg, kDefault);
            ASSERT_EQ(terminal.At(83, 52).bg, kDefault);
        }
        // The same screen again: nothing to write.
        TERMVIEWFrame(view.get(), screen.get(), 0);
        EXPECT_EQ(view->size, 0u);
    }
}

TEST(TermView, LooksAtEachDepthAndCharset) {
    ViewPtr truecolour(TERMVIEWNew(&ShippedLooks(), TERMDepth::True24, TERMCharset::Utf8));
    EXPECT_EQ(truecolour->cells[std::int32_t{'A'}], (TERMCELL{U'A', 0xECF0FF, 0x000000}));
    EXPECT_EQ(truecolour->cells[32], (TERMCELL{U' ', kTermAnyColour, 0x000000}));
    EXPECT_EQ(truecolour->cells[2].glyph, kTermUpperEighth);
    // ASCII: a tile is a space in the tile's mean colour.
    ViewPtr ascii(TERMVIEWNew(&ShippedLooks(), TERMDepth::True24, TERMCharset::Ascii));
    EXPECT_EQ(ascii->cells[2], (TERMCELL{U' ', kTermAnyColour, ShippedLooks().code[2].mean}));
    EXPECT_EQ(ascii->cells[std::int32_t{'A'}], truecolour->cells[std::int32_t{'A'}]);
    // 16 colours: no bright background; a bright solid colour is a full block of it.
    ViewPtr basic(TERMVIEWNew(&ShippedLooks(), TERMDepth::Basic16, TERMCharset::Utf8));
    for (std::int32_t code = 0; code < kTermCodes; ++code) {
        const TERMCELL& cell = basic->cells[code];
        if (cell.glyph != kTermFullBlock) {
            EXPECT_LT(cell.bg, 8u) << code;
        }
        EXPECT_TRUE(cell.fg == kTermAnyColour || cell.fg < 16) << code;
    }
    // No usable looks: every code blank.
    ViewPtr none(TERMVIEWNew(nullptr, TERMDepth::Palette256, TERMCharset::Utf8));
    EXPECT_EQ(none->cells[std::int32_t{'A'}], (TERMCELL{U' ', kTermAnyColour, 16}));
}

TEST(TermView, FitsOfSmallerAndLargerTerminals) {
    struct Case {
        std::int32_t columns, lines;
        TERMFIT fit;
    };
    using K = TERMFitKind;
    // clang-format off
    const Case cases[] = {
        //                kind       left top cols lines col0 row0
        {80, 50,   {K::Whole,   0,  0,  80, 50,  0,  0}},
        {100, 60,  {K::Whole,  10,  5,  80, 50,  0,  0}},   // in the middle of the terminal
        {60, 50,   {K::Middle,  0,  0,  60, 50, 10,  0}},   // the middle columns
        {80, 40,   {K::Middle,  0,  0,  80, 40,  0,  5}},   // the middle rows
        {80, 38,   {K::Middle,  0,  0,  80, 38,  0,  6}},   // three quarters still fit
        {80, 37,   {K::Halves,  0,  6,  80, 25,  0,  0}},   // fewer: two rows a line
        {80, 24,   {K::Halves,  0,  0,  80, 24,  0,  1}},   // 48 of 50 rows
        {40, 10,   {K::Halves,  0,  0,  40, 10, 20, 15}},
        {0, 24,    {K::Whole,   0,  0,   0,  0,  0,  0}},   // nothing to show in
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.lines));
        const TERMFIT fit = TERMFitScreen(c.columns, c.lines, 80, 50);
        EXPECT_EQ(fit.kind, c.fit.kind);
        EXPECT_EQ(fit.left, c.fit.left);
        EXPECT_EQ(fit.top, c.fit.top);
        EXPECT_EQ(fit.columns, c.fit.columns);
        EXPECT_EQ(fit.lines, c.fit.lines);
        EXPECT_EQ(fit.firstColumn, c.fit.firstColumn);
        EXPECT_EQ(fit.firstRow, c.fit.firstRow);
    }
    // An odd number of rows: the last line's lower half is below the screen.
    const TERMFIT odd = TERMFitScreen(80, 4, 80, 7);
    EXPECT_EQ(odd.kind, K::Halves);
    EXPECT_EQ(odd.lines, 4);
    EXPECT_EQ(odd.firstRow, 0);
}

// The cell a half block of these colours is: one colour alone is a space on it.
TERMCELL Settle(const TERMCELL& cell) {
    return cell.fg == cell.bg ? TERMCELL{U' ', kTermAnyColour, cell.bg} : cell;
}

// A screen whose every row is one code, so that each row can be told apart.
ScreenPtr Striped(const std::vector<std::int32_t>& rowCodes) {
    ScreenPtr screen(TXTSCRNew());
    TXTSCRSetSize(screen.get(), 80, 50);
    for (std::int32_t y = 0; y < 50; ++y) {
        for (std::int32_t x = 0; x < 80; ++x) {
            screen->cells[y * 80 + x] = rowCodes[static_cast<std::size_t>(y) % rowCodes.size()];
        }
    }
    return screen;
}

TEST(TermView, SmallTerminalsShowTheirFitAndSaySoForAWhile) {
    const std::vector<std::int32_t> rows = {'A', 0, 'B', 5, 9, 32, 'C'};
    const ScreenPtr screen = Striped(rows);
    {
        SCOPED_TRACE("the middle rows");
        ViewPtr view(TERMVIEWNew(&ShippedLooks(), TERMDepth::True24, TERMCharset::Utf8));
        TERMVIEWResize(view.get(), 80, 40);
        Terminal terminal(80, 40);
        TERMVIEWFrame(view.get(), screen.get(), 1000);
        terminal.Feed(view->bytes, view->size);
        std::string top;
        for (std::int32_t x = 0; x < 80; ++x) top += static_cast<char>(terminal.At(x, 0).glyph);
        EXPECT_EQ(top.substr(0, 40), "moire: a 80x40 terminal shows the middle");
        TERMVIEWFrame(view.get(), screen.get(), 1000 + kTermNoticeMilliseconds - 1);
        EXPECT_EQ(view->size, 0u);
        TERMVIEWFrame(view.get(), screen.get(), 1000 + kTermNoticeMilliseconds);
        terminal.Feed(view->bytes, view->size);
        for (std::int32_t y = 0; y < 40; ++y) {
            for (std::int32_t x = 0; x < 80; x += 7) {
                ASSERT_TRUE(Shows(terminal.At(x, y), view->cells[rows[(y + 5) % rows.size()]]))
                    << x << "," << y;
            }
        }
    }
    for (const TERMDepth depth : {TERMDepth::True24, TERMDepth::Basic16}) {
        SCOPED_TRACE(std::string("two rows a line at ") + std::string(TERMDepthName(depth)));
        ViewPtr view(TERMVIEWNew(&ShippedLooks(), depth, TERMCharset::Utf8));
        TERMVIEWResize(view.get(), 80, 24);
        Terminal terminal(80, 24);
        TERMVIEWFrame(view.get(), screen.get(), 0);
        terminal.Feed(view->bytes, view->size);
        EXPECT_EQ(terminal.At(0, 0).glyph, U'm');
        // The clock wraps: the notice still ends three seconds on.
        TERMVIEWFrame(view.get(), screen.get(), kTermNoticeMilliseconds);
        terminal.Feed(view->bytes, view->size);
        for (std::int32_t line = 0; line < 24; ++line) {
            const std::int32_t upper = rows[(1 + 2 * line) % rows.size()];
            const std::int32_t lower = rows[(2 + 2 * line) % rows.size()];
            const Shown& shown = terminal.At(3, line);
            SCOPED_TRACE(line);
            if (depth == TERMDepth::Basic16 && view->meanFg[upper] >= 8 &&
                view->meanFg[upper] == view->meanFg[lower]) {
                // One bright colour: a full block of it.
                EXPECT_EQ(shown.glyph, kTermFullBlock);
                EXPECT_EQ(shown.fg, view->meanFg[upper]);
            } else {
                EXPECT_TRUE(Shows(
                    shown, Settle({kTermUpperHalf, view->meanFg[upper], view->meanBg[lower]})));
            }
        }
    }
}

TEST(TermView, OnlyWhatChangedIsWrittenAndAResizeDrawsAll) {
    ScreenPtr screen = Striped({0, 5, 9, 'A'});
    ViewPtr view(TERMVIEWNew(&ShippedLooks(), TERMDepth::True24, TERMCharset::Utf8));
    TERMVIEWResize(view.get(), 80, 50);
    Terminal terminal(80, 50);
    TERMVIEWFrame(view.get(), screen.get(), 0);
    const std::size_t whole = view->size;
    terminal.Feed(view->bytes, view->size);
    EXPECT_TRUE(terminal.Cleared());
    terminal.ResetCounts();
    // One cell: the update marks, one cursor move, the colours and the glyph.
    screen->cells[17 * 80 + 33] = 'Z';
    TERMVIEWFrame(view.get(), screen.get(), 0);
    EXPECT_GT(view->size, 0u);
    EXPECT_LE(view->size, 8 + 8 + 8 + 2 + 2 * 16 + 4u);
    terminal.Feed(view->bytes, view->size);
    EXPECT_FALSE(terminal.Cleared());
    EXPECT_TRUE(Shows(terminal.At(33, 17), view->cells[std::int32_t{'Z'}]));
    screen->cells[17 * 80 + 33] = 5;
    TERMVIEWFrame(view.get(), screen.get(), 0);
    terminal.Feed(view->bytes, view->size);
    // A resize to the same size still draws everything, and so does a forgotten frame.
    for (const bool resize : {true, false}) {
        if (resize) {
            TERMVIEWResize(view.get(), 80, 50);
        } else {
            TERMVIEWForget(view.get());
        }
        TERMVIEWFrame(view.get(), screen.get(), 0);
        EXPECT_EQ(view->size, whole);
        terminal.Feed(view->bytes, view->size);
        EXPECT_TRUE(terminal.Cleared());
        terminal.ResetCounts();
    }
    // A null screen shows blanks of the last size.
    TERMVIEWFrame(view.get(), nullptr, 0);
    terminal.Feed(view->bytes, view->size);
    EXPECT_TRUE(Shows(terminal.At(79, 49), view->cells[32]));
}

TEST(TermView, TheWorstFrameFitsItsBound) {
    // Every cell a colour change from its neighbour, far down a huge terminal: the longest
    // cursor moves and colour sequences there are.
    ScreenPtr screen(TXTSCRNew());
    TXTSCRSetSize(screen.get(), 80, 50);
    const std::int32_t codes[] = {0, 'A', 5, 9, 1, 'B', 10, 4};
    for (std::int32_t i = 0; i < 4000; ++i) screen->cells[i] = codes[(i + i / 80) % 8];
    ViewPtr view(TERMVIEWNew(&ShippedLooks(), TERMDepth::True24, TERMCharset::Utf8));
    TERMVIEWResize(view.get(), 70000, 70000);  // taken as 65535
    TERMVIEWFrame(view.get(), screen.get(), 0);
    EXPECT_GT(view->size, 4000u * 20);
    EXPECT_LE(view->size, TERMVIEWFrameBound(4000));
    EXPECT_EQ(view->fit.left, (65535 - 80) / 2);
}

}  // namespace
