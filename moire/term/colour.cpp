#include "moire/term/colour.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The basic 16 as xterm sets them by default; other terminals differ a little, never in kind.
constexpr std::array<std::uint32_t, 16> kBasic = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
// The six levels of each channel in the 256-colour cube.
constexpr std::array<std::uint32_t, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};
// Below a quarter of full brightness a colour is black among the basic 16; from three quarters
// up it is one of the bright eight.
constexpr std::uint32_t kDark = 0x40;
constexpr std::uint32_t kBright = 0xC0;

std::uint32_t Channel(std::uint32_t rgb, int c) {
    return (rgb >> (16 - 8 * c)) & 0xFF;
}

std::uint32_t Distance(std::uint32_t a, std::uint32_t b) {
    std::uint32_t sum = 0;
    for (int c = 0; c < 3; ++c) {
        const std::int32_t d =
            static_cast<std::int32_t>(Channel(a, c)) - static_cast<std::int32_t>(Channel(b, c));
        sum += static_cast<std::uint32_t>(d * d);
    }
    return sum;
}

// The basic colour of the same kind, by brightness and hue rather than distance: the basic
// colours are far apart, and the nearest of them would turn the dark shades of one hue all
// black and a mid grey yellow.
std::uint32_t Basic(std::uint32_t rgb, bool background) {
    const std::uint32_t r = Channel(rgb, 0), g = Channel(rgb, 1), b = Channel(rgb, 2);
    const std::uint32_t high = std::max({r, g, b});
    const std::uint32_t low = std::min({r, g, b});
    if (high < kDark) return 0;
    std::uint32_t index = 0;
    if ((high - low) * 4 < high) {
        // Nearly grey: black, dark grey, light grey or white by brightness.
        index = high < 0x90 ? 8 : high < kBright ? 7 : 15;
    } else {
        // The hue of the channels above half the strongest (ANSI order: red 1, green 2, blue 4).
        const std::uint32_t hue =
            (2 * r > high ? 1 : 0) | (2 * g > high ? 2 : 0) | (2 * b > high ? 4 : 0);
        index = hue == 7 ? 7 : hue;
        if (high >= kBright) index += 8;
    }
    if (!background || index < 8) return index;
    return index == 8 ? 0 : index - 8;  // no bright backgrounds: the dark twin
}

std::uint32_t NearestLevel(std::uint32_t value) {
    std::uint32_t best = 0;
    for (std::uint32_t i = 1; i < kCubeLevels.size(); ++i) {
        const auto d = [value](std::uint32_t level) {
            return value > level ? value - level : level - value;
        };
        if (d(kCubeLevels[i]) < d(kCubeLevels[best])) best = i;
    }
    return best;
}

// The nearest of the cube's colour and the grey ramp's (232-255, 8 to 238 in steps of 10).
std::uint32_t Nearest256(std::uint32_t rgb) {
    const std::uint32_t r = NearestLevel(Channel(rgb, 0));
    const std::uint32_t g = NearestLevel(Channel(rgb, 1));
    const std::uint32_t b = NearestLevel(Channel(rgb, 2));
    const std::uint32_t cube = 16 + 36 * r + 6 * g + b;
    const std::uint32_t average = (Channel(rgb, 0) + Channel(rgb, 1) + Channel(rgb, 2)) / 3;
    const std::uint32_t step = average < 8 ? 0 : (average - 8 + 5) / 10;
    const std::uint32_t grey = 232 + (step > 23 ? 23 : step);
    return Distance(rgb, TERMPaletteRGB(grey)) < Distance(rgb, TERMPaletteRGB(cube)) ? grey : cube;
}

std::size_t Decimal(std::uint32_t value, char* out) {
    char digits[10];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return n;
}

bool Contains(const char* text, const char* part) {
    return text != nullptr && std::strstr(text, part) != nullptr;
}

}  // namespace

TERMDepth TERMDepthFrom(const char* colorterm, const char* term, TERMDepth otherwise) {
    if (colorterm != nullptr &&
        (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
        return TERMDepth::True24;
    }
    if (Contains(term, "256color")) return TERMDepth::Palette256;
    return otherwise;
}

std::uint32_t TERMColourAt(TERMDepth depth, std::uint32_t rgb, bool background) {
    rgb &= 0xFFFFFF;
    switch (depth) {
        case TERMDepth::True24:
            return rgb;
        case TERMDepth::Palette256:
            return Nearest256(rgb);
        case TERMDepth::Basic16:
            break;
    }
    return Basic(rgb, background);
}

std::uint32_t TERMPaletteRGB(std::uint32_t index) {
    if (index < 16) return kBasic[index];
    if (index < 232) {
        const std::uint32_t i = index - 16;
        return kCubeLevels[i / 36] << 16 | kCubeLevels[i / 6 % 6] << 8 | kCubeLevels[i % 6];
    }
    if (index < 256) {
        const std::uint32_t v = 8 + 10 * (index - 232);
        return v << 16 | v << 8 | v;
    }
    return 0;
}

std::size_t TERMColourParameters(TERMDepth depth, std::uint32_t colour, bool background,
                                 char* out) {
    std::size_t n = 0;
    switch (depth) {
        case TERMDepth::True24:
            std::memcpy(out, background ? "48;2;" : "38;2;", 5);
            n = 5;
            for (int c = 0; c < 3; ++c) {
                if (c > 0) out[n++] = ';';
                n += Decimal(Channel(colour, c), out + n);
            }
            return n;
        case TERMDepth::Palette256:
            std::memcpy(out, background ? "48;5;" : "38;5;", 5);
            return 5 + Decimal(colour & 0xFF, out + 5);
        case TERMDepth::Basic16:
            break;
    }
    const std::uint32_t base = colour < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
    return Decimal(base + colour % 8, out);
}

std::size_t TERMUtf8(char32_t glyph, char* out) {
    const auto c = static_cast<std::uint32_t>(glyph);
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18 & 0x07));
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

std::string_view TERMDepthName(TERMDepth depth) {
    switch (depth) {
        case TERMDepth::True24:
            return "24-bit";
        case TERMDepth::Palette256:
            return "256-colour";
        case TERMDepth::Basic16:
            break;
    }
    return "16-colour";
}
