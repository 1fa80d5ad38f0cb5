// Colours at the three depths, their escape parameters, and the depth a terminal's environment
// names; the key bytes a raw terminal sends.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "moire/term/colour.h"
#include "moire/term/keys_internal.h"

namespace {

TEST(TermColour, DepthFromTheEnvironment) {
    struct Case {
        const char* colorterm;
        const char* term;
        TERMDepth depth;
    };
    const Case cases[] = {
        {"truecolor", "xterm", TERMDepth::True24},
        {"24bit", nullptr, TERMDepth::True24},
        {"yes", "xterm-256color", TERMDepth::Palette256},  // only the two names say 24-bit
        {nullptr, "tmux-256color", TERMDepth::Palette256},
        {"", "screen", TERMDepth::Basic16},
        {nullptr, nullptr, TERMDepth::Basic16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.colorterm ? c.colorterm : "(unset)") + " " +
                     (c.term ? c.term : "(unset)"));
        EXPECT_EQ(TERMDepthFrom(c.colorterm, c.term, TERMDepth::Basic16), c.depth);
    }
    EXPECT_EQ(TERMDepthFrom(nullptr, "xterm", TERMDepth::True24), TERMDepth::True24);
}

TEST(TermColour, NearestColourAtEachDepth) {
    struct Case {
        std::uint32_t rgb;
        std::uint32_t at256, ink16, paper16;
    };
    const Case cases[] = {
        {0x000000, 16, 0, 0},    // black: the cube's own black
        {0xFF0000, 196, 9, 1},   // pure red: bright red as ink, red as a background
        {0x808080, 244, 8, 0},   // mid grey: a grey of the ramp; dark grey, or black behind
        {0xECF0FF, 255, 15, 7},  // the font's text colour: nearly grey, bright
        {0x380808, 234, 0, 0},   // the darkest shade of a palette: black (a near-black grey)
        {0x10286F, 17, 4, 4},    // a dark blue of the checkerboards: blue
        {0x3098E0, 68, 14, 6},   // a bright one with much green: bright cyan, cyan behind
        {0x5F87AF, 67, 7, 7},    // exactly on the cube; all channels high: light grey
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        EXPECT_EQ(TERMColourAt(TERMDepth::True24, c.rgb, false), c.rgb);
        EXPECT_EQ(TERMColourAt(TERMDepth::Palette256, c.rgb, false), c.at256);
        EXPECT_EQ(TERMColourAt(TERMDepth::Basic16, c.rgb, false), c.ink16);
        EXPECT_EQ(TERMColourAt(TERMDepth::Basic16, c.rgb, true), c.paper16);
    }
    // Every colour of the cube and the grey ramp comes back as itself (or a twin of the same
    // value); the basic 16 are the terminal's to set, so none is chosen for a colour.
    for (std::uint32_t i = 16; i < 256; ++i) {
        const std::uint32_t rgb = TERMPaletteRGB(i);
        EXPECT_EQ(TERMPaletteRGB(TERMColourAt(TERMDepth::Palette256, rgb, false)), rgb) << i;
    }
}

TEST(TermColour, EscapeParameters) {
    struct Case {
        TERMDepth depth;
        std::uint32_t colour;
        bool background;
        const char* text;
    };
    const Case cases[] = {
        {TERMDepth::True24, 0xECF0FF, false, "38;2;236;240;255"},
        {TERMDepth::True24, 0x000000, true, "48;2;0;0;0"},
        {TERMDepth::Palette256, 17, true, "48;5;17"},
        {TERMDepth::Palette256, 255, false, "38;5;255"},
        {TERMDepth::Basic16, 4, false, "34"},
        {TERMDepth::Basic16, 12, false, "94"},
        {TERMDepth::Basic16, 7, true, "47"},
    };
    for (const Case& c : cases) {
        char out[kTermColourParameters];
        const std::size_t n = TERMColourParameters(c.depth, c.colour, c.background, out);
        EXPECT_EQ(std::string(out, n), c.text);
    }
    char widest[kTermColourParameters];
    EXPECT_LE(TERMColourParameters(TERMDepth::True24, 0xFFFFFF, true, widest),
              kTermColourParameters);
}

TEST(TermColour, Utf8) {
    struct Case {
        char32_t glyph;
        const char* bytes;
    };
    const Case cases[] = {
        {U'A', "A"},
        {U'\u00E9', "\xC3\xA9"},
        {U'\u2592', "\xE2\x96\x92"},
        {U'\U0001F600', "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        char out[4];
        EXPECT_EQ(std::string(out, TERMUtf8(c.glyph, out)), c.bytes);
    }
}

TEST(TermKeys, BytesToKeys) {
    struct Case {
        const char* what;
        std::string bytes;
        std::int8_t key;
        bool interrupt;
    };
    const Case cases[] = {
        {"nothing", "", 0, false},
        {"q", "q", 'q', false},
        {"the last key wins", "q ", ' ', false},
        {"Escape alone", "\x1b", 27, false},
        {"an arrow is no key", "\x1b[A", 0, false},
        {"a function key with parameters", "\x1b[15;2~", 0, false},
        {"an application-mode arrow", "\x1bOB", 0, false},
        {"a key after an arrow", "\x1b[Dq", 'q', false},
        {"Escape before a letter", "\x1bQ", 'Q', false},
        {"Ctrl+C", "\x03", 0, true},
        {"Ctrl+C among keys", "a\x03", 'a', true},
        {"a character beyond ASCII", "\xC3\xA9", 0, false},
        {"a cut control sequence", "\x1b[1;", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TERMKEYS keys =
            TERMReadKeys(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(keys.key, c.key);
        EXPECT_EQ(keys.interrupt, c.interrupt);
    }
}

}  // namespace
