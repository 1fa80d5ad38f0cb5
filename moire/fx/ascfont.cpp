#include "moire/fx/ascfont.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>
#include <string_view>

namespace {

constexpr std::int32_t kGlyphWidth = 6;
constexpr std::int32_t kGlyphHeight = 6;
constexpr std::int32_t kGlyphCount = 128;
constexpr std::int32_t kInkColumns = kGlyphWidth - 1;
constexpr char kInk = '#';
constexpr int kNewline = '\n';
constexpr int kNoGlyph = 127;

// The glyphs as they look: one group of five columns per row, top to bottom, '#' for ink and
// '.' for a transparent cell; a sixth group is a descender row. The two empty entries are
// the newline, which borrows the glyph of code 0, and code 127, which has no glyph.
constexpr std::string_view kArt[kGlyphCount] = {
    /*   0 */ "##.## ##.## ##.## ##.## ##.##",        // control
    /*   1 */ "##.#. ##.#. ##.#. ##.#. ##.#.",        // control
    /*   2 */ "##.## ##..# ##.## ##.#. ##.##",        // control
    /*   3 */ "##.## ##..# ##.## ##..# ##.##",        // control
    /*   4 */ "##.## ##.## ##.## ##..# ##..#",        // control
    /*   5 */ "##.## ##.#. ##.## ##..# ##.##",        // control
    /*   6 */ "##.## ##.#. ##.## ##.## ##.##",        // control
    /*   7 */ "##.## ##..# ##..# ##..# ##..#",        // control
    /*   8 */ "##.## ##.## ##... ##.## ##.##",        // control
    /*   9 */ "##.## ##.## ##..# ##..# ##.##",        // control
    /*  10 */ "",                                     // newline: shares the glyph of code 0
    /*  11 */ "##.## ##.## ##.#. ##.## ##.##",        // control
    /*  12 */ "##.## ##.#. ##.#. ##.#. ##.##",        // control
    /*  13 */ "##.#. ##.## ##.## ##.## ##.#.",        // control
    /*  14 */ "##.## ##.#. ##.## ##.#. ##.##",        // control
    /*  15 */ "##.## ##.#. ##.## ##.#. ##.#.",        // control
    /*  16 */ "#.### #.#.# #.#.# #.#.# #.###",        // control
    /*  17 */ "#..#. #..#. #..#. #..#. #..#.",        // control
    /*  18 */ "#.### #...# #.### #.#.. #.###",        // control
    /*  19 */ "#.### #...# #.### #...# #.###",        // control
    /*  20 */ "#.#.# #.#.# #.### #...# #...#",        // control
    /*  21 */ "#.### #.#.. #.### #...# #.###",        // control
    /*  22 */ "#.### #.#.. #.### #.#.# #.###",        // control
    /*  23 */ "#.### #...# #...# #...# #...#",        // control
    /*  24 */ "#.### #.#.# #.### #.#.# #.###",        // control
    /*  25 */ "#.### #.#.# #.### #...# #.###",        // control
    /*  26 */ "#.### #.#.# #.### #.#.# #.#.#",        // control
    /*  27 */ "#.##. #.#.# #.##. #.#.# #.##.",        // control
    /*  28 */ "#..## #.#.. #.#.. #.#.. #..##",        // control
    /*  29 */ "#.##. #.#.# #.#.# #.#.# #.##.",        // control
    /*  30 */ "#.### #.#.. #.##. #.#.. #.###",        // control
    /*  31 */ "#.### #.#.. #.##. #.#.. #.#..",        // control
    /*  32 */ "..... ..... ..... ..... .....",        // space: all blank
    /*  33 */ "..##. ..##. ..##. ..... ..##.",        // '!'
    /*  34 */ ".#.#. .#.#. ..... ..... .....",        // quotation mark
    /*  35 */ ".#.#. ##### .#.#. ##### .#.#.",        // '#'
    /*  36 */ ".#### #.#.. .###. ..#.# ####.",        // '$'
    /*  37 */ "##..# ##.#. ..#.. .#.## #..##",        // '%'
    /*  38 */ "..#.. .#.#. .##.. #..## .##.#",        // '&'
    /*  39 */ "..##. .##.. ..... ..... .....",        // apostrophe
    /*  40 */ "..##. .#... .#... .#... ..##.",        // '('
    /*  41 */ "..##. ....# ....# ....# ..##.",        // ')'
    /*  42 */ "#.#.# .###. ##### .###. #.#.#",        // asterisk
    /*  43 */ "..#.. ..#.. ##### ..#.. ..#..",        // '+'
    /*  44 */ "..... ..... ..... ...## .##..",        // ','
    /*  45 */ "..... ..... .#### ..... .....",        // '-'
    /*  46 */ "..... ..... ..... ..##. ..##.",        // '.'
    /*  47 */ "....# ...#. ..#.. .#... #....",        // '/'
    /*  48 */ "##### #...# #.#.# #...# #####",        // '0'
    /*  49 */ "..#.. .##.. ..#.. ..#.. .###.",        // '1'
    /*  50 */ "##### ....# ##### #.... #####",        // '2'
    /*  51 */ "##### ....# ..### ....# #####",        // '3'
    /*  52 */ "#...# #...# ##### ....# ....#",        // '4'
    /*  53 */ "##### #.... ##### ....# #####",        // '5'
    /*  54 */ "##### #.... ##### #...# #####",        // '6'
    /*  55 */ "##### ....# ....# ....# ....#",        // '7'
    /*  56 */ "##### #...# ##### #...# #####",        // '8'
    /*  57 */ "##### #...# ##### ....# #####",        // '9'
    /*  58 */ "..... ..##. ..... ..##. .....",        // ':'
    /*  59 */ "..... ..##. ..... ..##. .#...",        // ';'
    /*  60 */ "..#.. ...#. ....# ...#. ..#..",        // '<'
    /*  61 */ "..... .#### ..... .#### .....",        // '='
    /*  62 */ ".#... ..#.. ...#. ..#.. .#...",        // '>'
    /*  63 */ ".###. #...# ..##. ..... ..#..",        // '?'
    /*  64 */ ".###. #.### #.### #.... .####",        // at sign
    /*  65 */ "##### #...# ##### #...# #...#",        // 'A'
    /*  66 */ "####. #...# ####. #...# ####.",        // 'B'
    /*  67 */ ".#### #.... #.... #.... .####",        // 'C'
    /*  68 */ "####. #...# #...# #...# ####.",        // 'D'
    /*  69 */ "##### #.... ####. #.... #####",        // 'E'
    /*  70 */ "##### #.... ####. #.... #....",        // 'F'
    /*  71 */ ".#### #.... #.### #...# .####",        // 'G'
    /*  72 */ "#...# #...# ##### #...# #...#",        // 'H'
    /*  73 */ "##### ..#.. ..#.. ..#.. #####",        // 'I'
    /*  74 */ "..### ....# ....# #...# .###.",        // 'J'
    /*  75 */ "#...# #..#. ###.. #..#. #...#",        // 'K'
    /*  76 */ "#.... #.... #.... #.... #####",        // 'L'
    /*  77 */ "#...# ##.## #.#.# #...# #...#",        // 'M'
    /*  78 */ "#...# ##..# #.#.# #..## #...#",        // 'N'
    /*  79 */ ".###. #...# #...# #...# .###.",        // 'O'
    /*  80 */ "####. #...# ####. #.... #....",        // 'P'
    /*  81 */ ".###. #...# #.#.# #..## .####",        // 'Q'
    /*  82 */ "####. #...# ####. #..#. #...#",        // 'R'
    /*  83 */ ".#### #.... .###. ....# ####.",        // 'S'
    /*  84 */ "##### ..#.. ..#.. ..#.. ..#..",        // 'T'
    /*  85 */ "#...# #...# #...# #...# .###.",        // 'U'
    /*  86 */ "#...# #...# #...# .#.#. ..#..",        // 'V'
    /*  87 */ "#...# #...# #.#.# ##.## #...#",        // 'W'
    /*  88 */ "#...# .#.#. ..#.. .#.#. #...#",        // 'X'
    /*  89 */ "#...# .#.#. ..#.. ..#.. ..#..",        // 'Y'
    /*  90 */ "##### ...#. ..#.. .#... #####",        // 'Z'
    /*  91 */ ".###. .#... .#... .#... .###.",        // '['
    /*  92 */ "#.... .#... ..#.. ...#. ....#",        // backslash
    /*  93 */ ".###. ...#. ...#. ...#. .###.",        // ']'
    /*  94 */ "..#.. .#.#. #...# ..... .....",        // '^'
    /*  95 */ "..... ..... ..... ..... #####",        // underscore
    /*  96 */ ".##.. ..##. ..... ..... .....",        // grave accent
    /*  97 */ "..... .###. #...# #...# .####",        // 'a'
    /*  98 */ "#.... #.... ####. #...# ####.",        // 'b'
    /*  99 */ "..... .#### #.... #.... .####",        // 'c'
    /* 100 */ "....# ....# .#### #...# .####",        // 'd'
    /* 101 */ "..... .###. ##### #.... .####",        // 'e'
    /* 102 */ "...## ..#.. .###. ..#.. ..#..",        // 'f'
    /* 103 */ "..... ..##. .#..# ..### ....# .###.",  // 'g'
    /* 104 */ "#.... #.... ####. #...# #...#",        // 'h'
    /* 105 */ "..#.. ..... ..#.. ..#.. .###.",        // 'i'
    /* 106 */ "....# ..... ...## ....# .#..# ..##.",  // 'j'
    /* 107 */ "#.... #.#.. ##... #.#.. #..#.",        // 'k'
    /* 108 */ "#.... #.... #.... #.... .###.",        // 'l'
    /* 109 */ "..... .#.#. #.#.# #.#.# #...#",        // 'm'
    /* 110 */ "..... #.##. ##..# #...# #...#",        // 'n'
    /* 111 */ "..... .###. #...# #...# .###.",        // 'o'
    /* 112 */ "..... ###.. #..#. ###.. #.... #....",  // 'p'
    /* 113 */ "..... .###. #..#. .###. ...#. ...#.",  // 'q'
    /* 114 */ "..... #.##. ##..# #.... #....",        // 'r'
    /* 115 */ "..... .###. ##... ..##. ###..",        // 's'
    /* 116 */ "..#.. ##### ..#.. ..#.. ...##",        // 't'
    /* 117 */ "..... #...# #...# #...# .###.",        // 'u'
    /* 118 */ "..... #...# #...# .#.#. ..#..",        // 'v'
    /* 119 */ "..... #...# #.#.# #.#.# .#.#.",        // 'w'
    /* 120 */ "..... #...# .#.#. .#.#. #...#",        // 'x'
    /* 121 */ "..... #...# .#### ....# .###.",        // 'y'
    /* 122 */ "..... ####. ..#.. .#... ####.",        // 'z'
    /* 123 */ "..#.. .#... ##... .#... ..#..",        // '{'
    /* 124 */ "..#.. ..#.. ..#.. ..#.. ..#..",        // vertical bar
    /* 125 */ "..#.. ...#. ...## ...#. ..#..",        // '}'
    /* 126 */ ".#.#. #.#.. ..... ..... .....",        // '~'
    /* 127 */ "",                                     // no glyph
};

constexpr bool IsDescender(int code) {
    return code == 'g' || code == 'j' || code == 'p' || code == 'q';
}

// The quotation mark and the at sign are drawn with their own codes, every other glyph with
// the number sign.
constexpr char InkOf(int code) {
    return code == '"' || code == '@' ? static_cast<char>(code) : kInk;
}

// Rows of the art: five or six groups of kInkColumns '#' or '.', separated by single spaces.
constexpr int RowsOf(std::string_view art) {
    const std::size_t groupStride = kInkColumns + 1;
    if ((art.size() + 1) % groupStride != 0) return -1;
    const int rows = static_cast<int>((art.size() + 1) / groupStride);
    for (std::size_t i = 0; i < art.size(); ++i) {
        const bool separator = i % groupStride == kInkColumns;
        if (separator ? art[i] != ' ' : (art[i] != '#' && art[i] != '.')) return -1;
    }
    return rows;
}

// Six lines, each ended by a newline: five of kGlyphWidth characters, then the descender row
// of the same width or an empty line. The last column is always blank.
constexpr std::size_t kGlyphCapacity = kGlyphHeight * (kGlyphWidth + 1) + 1;
using GlyphString = std::array<char, kGlyphCapacity>;

constexpr GlyphString MakeGlyph(std::string_view art, char ink) {
    GlyphString glyph{};
    std::size_t out = 0;
    const int rows = RowsOf(art);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < kInkColumns; ++col) {
            glyph[out++] = art[row * (kInkColumns + 1) + col] == '#' ? ink : ' ';
        }
        glyph[out++] = ' ';
        glyph[out++] = '\n';
    }
    for (int row = rows; row < kGlyphHeight; ++row) glyph[out++] = '\n';
    return glyph;
}

constexpr std::array<GlyphString, kGlyphCount> kGlyphStrings = [] {
    std::array<GlyphString, kGlyphCount> glyphs{};
    for (int code = 0; code < kGlyphCount; ++code) {
        if (!kArt[code].empty()) glyphs[code] = MakeGlyph(kArt[code], InkOf(code));
    }
    return glyphs;
}();

constexpr std::array<const char*, kGlyphCount> kGlyphTable = [] {
    std::array<const char*, kGlyphCount> table{};
    for (int code = 0; code < kGlyphCount; ++code) {
        if (code == kNoGlyph) continue;
        table[code] = kGlyphStrings[code == kNewline ? 0 : code].data();
    }
    return table;
}();

// The art is well formed, and only g, j, p and q have a descender row.
constexpr bool ArtIsWellFormed() {
    for (int code = 0; code < kGlyphCount; ++code) {
        const bool borrowedOrNone = code == kNewline || code == kNoGlyph;
        if (kArt[code].empty() != borrowedOrNone) return false;
        if (borrowedOrNone) continue;
        if (RowsOf(kArt[code]) != (IsDescender(code) ? 6 : 5)) return false;
    }
    return true;
}
static_assert(ArtIsWellFormed());

constexpr std::string_view LineOf(const char* glyph, int line) {
    std::string_view rest(glyph);
    for (int i = 0; i < line; ++i) rest.remove_prefix(rest.find('\n') + 1);
    return rest.substr(0, rest.find('\n'));
}

// Every glyph is six newline-ended lines; lines 1 … 5 are six wide, line 6 is six wide for
// the descenders and empty otherwise; the last column is blank and the rest is ink or space.
constexpr bool GlyphsHaveTheirShape() {
    for (int code = 0; code < kGlyphCount; ++code) {
        const char* glyph = kGlyphTable[code];
        if (glyph == nullptr) continue;
        const std::string_view whole(glyph);
        if (std::count(whole.begin(), whole.end(), '\n') != kGlyphHeight) return false;
        if (whole.back() != '\n') return false;
        const int owner = code == kNewline ? 0 : code;
        for (int line = 0; line < kGlyphHeight; ++line) {
            const std::string_view text = LineOf(glyph, line);
            const bool full = line < kGlyphHeight - 1 || IsDescender(owner);
            if (text.size() != (full ? std::size_t{kGlyphWidth} : 0)) return false;
            if (!full) continue;
            if (text.back() != ' ') return false;
            for (char c : text) {
                if (c != ' ' && c != InkOf(owner)) return false;
            }
        }
    }
    return true;
}
static_assert(GlyphsHaveTheirShape());

constexpr bool LineHasInk(int code, int line) {
    return LineOf(kGlyphTable[code], line).find_first_not_of(' ') != std::string_view::npos;
}

// Upper-case letters and digits fill the five rows; the descenders reach into the sixth.
constexpr bool LettersReachTheirRows() {
    for (int code = 0; code < kGlyphCount; ++code) {
        const bool tall = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
        for (int line = 0; tall && line < kGlyphHeight - 1; ++line) {
            if (!LineHasInk(code, line)) return false;
        }
        if (IsDescender(code) && !LineHasInk(code, kGlyphHeight - 1)) return false;
    }
    return true;
}
static_assert(LettersReachTheirRows());

constexpr bool SpaceIsBlank() {
    for (int line = 0; line < kGlyphHeight; ++line) {
        if (LineHasInk(' ', line)) return false;
    }
    return true;
}
static_assert(SpaceIsBlank());
static_assert(kGlyphTable[kNewline] == kGlyphTable[0] && kGlyphTable[kNoGlyph] == nullptr);
static_assert(InkOf('"') == '"' && InkOf('@') == '@' && InkOf('A') == '#');

// True when a glyph drawn at (x, y) has at least a chance of touching the screen; the edge
// tests run in 64 bits so that −glyphWidth cannot overflow.
bool MayTouchScreen(const ASCFONT* font, std::int32_t x, std::int32_t y) {
    const std::int64_t left = x;
    const std::int64_t top = y;
    return left < font->screen->width && top < font->screen->height &&
           left >= -static_cast<std::int64_t>(font->glyphWidth) &&
           top >= -static_cast<std::int64_t>(font->glyphHeight);
}

}  // namespace

ASCFONT* ASCFONTNew() {
    TXTSCR* screen = TXTSCRCurrent();
    if (screen == nullptr) return nullptr;
    auto* font = new (std::nothrow) ASCFONT{};
    if (font == nullptr) return nullptr;
    font->screen = screen;
    font->glyphWidth = kGlyphWidth;
    font->glyphHeight = kGlyphHeight;
    font->count = kGlyphCount;
    font->glyphs = kGlyphTable.data();
    return font;
}

void ASCFONTFree(ASCFONT* font) {
    delete font;
}

void ASCFONTDrawChar(ASCFONT* font, std::int32_t x, std::int32_t y, std::int32_t code) {
    if (font == nullptr || font->screen == nullptr || font->glyphs == nullptr) return;
    if (code < 0 || code >= font->count) return;
    const char* glyph = font->glyphs[code];
    if (glyph == nullptr || !MayTouchScreen(font, x, y)) return;
    ASCFONTPrint(font->screen, x, y, glyph);
}

void ASCFONTPrint(TXTSCR* screen, std::int32_t x, std::int32_t y, const char* text) {
    if (screen == nullptr || text == nullptr) return;
    // The position runs in 64 bits so that a text started near the edge of the 32-bit range
    // cannot wrap back onto the screen; such cells are off the screen and skipped.
    std::int64_t col = x;
    std::int64_t row = y;
    for (; *text != '\0'; ++text) {
        if (*text == '\n') {
            ++row;
            col = x;
            continue;
        }
        if (*text != ' ' && col <= INT32_MAX && row <= INT32_MAX) {
            TXTSCRPut(screen, static_cast<std::int32_t>(col), static_cast<std::int32_t>(row),
                      static_cast<std::int8_t>(*text));
        }
        ++col;
    }
}
