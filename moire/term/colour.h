// The colours a terminal takes, and the escape sequences that set them.
//
// Three depths: 24-bit colour (SGR 38;2;R;G;B), the 256-colour palette (38;5;N: its 6 × 6 × 6
// cube and its 24 greys) and the 16 basic colours (30-37 and 90-97 for the ink; only 40-47 for
// the background, since many terminals, the Linux console among them, have no bright
// backgrounds). A colour is chosen once for a depth: at 24 bits itself; in the palette the
// nearest of its colours in RGB distance; among the basic 16 by brightness and hue, so that the
// shades of one hue stay apart as black, the dark and the bright colour of that hue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class TERMDepth { Basic16, Palette256, True24 };

// The depth a terminal says it has: 24-bit when COLORTERM is "truecolor" or "24bit"; else 256
// colours when TERM names a 256-colour terminal ("xterm-256color", "tmux-256color", ...); else
// `otherwise`. Null texts count as unset.
TERMDepth TERMDepthFrom(const char* colorterm, const char* term, TERMDepth otherwise);

// What a colour becomes at a depth: 0xRRGGBB for True24, a palette index 0-255 for Palette256,
// an index 0-15 for Basic16 (0-7 when `background`): black below a quarter of full brightness,
// a grey (8, 7, 15) where the channels nearly agree, else the hue of the channels above half
// the strongest one, bright from three quarters of full brightness up.
std::uint32_t TERMColourAt(TERMDepth depth, std::uint32_t rgb, bool background);

// The RGB value a palette index stands for (0-255; the basic 16 are the first 16).
std::uint32_t TERMPaletteRGB(std::uint32_t index);

// Appends to out the SGR parameters that select colour (a value TERMColourAt gave for the same
// depth and `background`) as the ink or the background, without the leading "\x1b[" or the
// final "m": "38;2;236;240;255", "48;5;17", "94". Returns the bytes written, at most
// kTermColourParameters. The caller provides the room.
inline constexpr std::size_t kTermColourParameters = 16;
std::size_t TERMColourParameters(TERMDepth depth, std::uint32_t colour, bool background, char* out);

// The bytes of a character in UTF-8 appended to out (1 to 4); returns how many.
std::size_t TERMUtf8(char32_t glyph, char* out);

// The name of a depth in messages and reports: "24-bit", "256-colour", "16-colour".
std::string_view TERMDepthName(TERMDepth depth);
