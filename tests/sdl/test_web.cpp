// The two places where the browser's SDL differs, held to the desktop's own values: pixels
// written into 32-bit surfaces of several channel orders read back, through SDL_GetRGBA, as
// the image's colours, opaque; and every key the browser names by scancode comes back as the
// desktop SDL 1.2 symbol of that key.
#include "moire/sdl/web_internal.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "tests/sdl/sdl_session.h"
#include "tests/support/owners.h"

namespace {

using sdltest::at;
using sdltest::rawPixel;

using Surface = std::unique_ptr<SDL_Surface, moire::FreeWith<SDL_FreeSurface>>;

// All four bytes are alike, so the marker looks the same in any byte order.
constexpr std::uint32_t kUntouched = 0x5A5A5A5Au;

// The fill stores the raw value without mapping it through the masks. The result is null when SDL
// makes no surface.
Surface surface(int w, int h, int depth, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                std::uint32_t a) {
    Surface s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, depth, r, g, b, a));
    if (s) SDL_FillRect(s.get(), nullptr, kUntouched);
    return s;
}

// A different colour for every pixel of a small image, every byte of it in use.
moire::IMGOwner colourful(std::int32_t w, std::int32_t h) {
    moire::IMGOwner image(IMGNew());
    IMGSetSize(image.get(), w, h);
    // The pixel at (1, 0) is 0x00F01020 + 0x00010203 = 0x00F11223. In the 6 × 4 rectangle compared
    // below the largest value is 0x00FE2032, at (5, 3), so the top byte stays zero. A larger
    // rectangle could carry into that byte and no longer match a 24-bit colour.
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            image->pixels[y * w + x] =
                0x00F01020u + static_cast<std::uint32_t>(x * 0x10203 + y * 0x30201);
    return image;
}

// Copies pitch × height bytes, so padding at the end of a row is compared as well.
std::vector<std::uint8_t> memoryOf(const SDL_Surface* s) {
    const auto* bytes = static_cast<const std::uint8_t*>(s->pixels);
    return {bytes, bytes + static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h)};
}

// One mask per channel, as SDL_CreateRGBSurface takes them; an alpha mask of 0 means the format
// has no alpha.
struct Layout {
    const char* name;
    std::uint32_t r, g, b, a;
};

TEST(WebPixels, EveryByteOrderReadsBackAsTheImageOpaqueAndOnlyTheRectangleIsWritten) {
    // With red in the low byte, the image's 0x00F11223 has to be stored as 0xFF2312F1. Without an
    // alpha mask SDL_GetRGBA reports 255 by itself, so the opacity check says something about the
    // write only in the layouts that have alpha.
    const Layout layouts[] = {
        {"the image's own layout", 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0},
        {"the image's layout with alpha", 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u},
        {"the browser's: red in the low byte", 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u},
        {"alpha in the low byte", 0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu},
    };
    const moire::IMGOwner image = colourful(7, 5);
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        // Wider and taller than what is written, so that the row pitch and the edges count.
        const Surface s = surface(9, 6, 32, layout.r, layout.g, layout.b, layout.a);
        ASSERT_TRUE(s);
        // The rectangle is also smaller than the 7 × 5 image, so source rows must advance by the
        // image's width and target rows by the surface's pitch.
        ASSERT_TRUE(SDLWEBWriteIMG(s.get(), image.get(), 6, 4));
        for (int y = 0; y < s->h; ++y) {
            for (int x = 0; x < s->w; ++x) {
                const std::uint32_t raw = rawPixel(s.get(), x, y);
                // Pixels right of or below the rectangle must still hold the marker.
                if (x >= 6 || y >= 4) {
                    EXPECT_EQ(raw, kUntouched) << at(x, y);
                    continue;
                }
                Uint8 r, g, b, a;
                // SDL decodes the pixel from the surface's own format, so the check does not
                // depend on how the writer placed the channels.
                SDL_GetRGBA(raw, s->format, &r, &g, &b, &a);
                const std::uint32_t rgb = (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
                // The source row is 7 wide, not 6: pixel (0, 1) is index 7, while index 6 is still
                // the end of row 0.
                EXPECT_EQ(rgb, image->pixels[y * 7 + x]) << at(x, y);
                EXPECT_EQ(a, 255) << at(x, y);
            }
        }
    }
}

TEST(WebPixels, OtherFormatsAndSizesWriteNothing) {
    const moire::IMGOwner image = colourful(4, 4);
    // A format the writer accepts, so the size and null cases that use it can be refused only for
    // their own reason.
    const Surface ordinary = surface(4, 4, 32, 0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u);
    const Surface sixteen = surface(4, 4, 16, 0xF800u, 0x07E0u, 0x001Fu, 0);
    // Has 32 bits per pixel like the accepted layouts, but no channel fills a byte, so testing the
    // depth alone would not refuse it.
    const Surface tenBits = surface(4, 4, 32, 0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0);
    const Surface twice = surface(4, 4, 32, 0xFFu, 0xFFu, 0xFF0000u, 0);
    // Has a valid size but a null pixel pointer, so checking the dimensions alone does not catch
    // it.
    IMG bare{4, 4, nullptr};
    struct Case {
        const char* name;
        SDL_Surface* surface;
        const IMG* image;
        std::int32_t w, h;
    };
    const Case cases[] = {
        {"16 bits per pixel", sixteen.get(), image.get(), 4, 4},
        {"channels of ten bits", tenBits.get(), image.get(), 4, 4},
        {"two channels in one byte", twice.get(), image.get(), 4, 4},
        {"wider than the image", ordinary.get(), image.get(), 5, 4},
        {"taller than the surface", ordinary.get(), image.get(), 4, 5},
        {"negative width", ordinary.get(), image.get(), -1, 4},
        {"no surface", nullptr, image.get(), 4, 4},
        {"no image", ordinary.get(), nullptr, 4, 4},
        {"an image without pixels", ordinary.get(), &bare, 4, 4},
    };
    // sdl12-compat makes no surface with such odd masks: it hands back one in a format of its
    // own, which is no test of them.
    const auto oddMasksKept = [](const SDL_Surface* s, std::uint32_t r, std::uint32_t g) {
        return s->format->Rmask == r && s->format->Gmask == g;
    };
    // One flag covers both surfaces: if either was replaced, both of their cases are skipped and
    // the rest still run.
    const bool oddFormats = oddMasksKept(tenBits.get(), 0x3FF00000u, 0x000FFC00u) &&
                            oddMasksKept(twice.get(), 0xFFu, 0xFFu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!oddFormats && (c.surface == tenBits.get() || c.surface == twice.get())) continue;
        // The whole memory is kept because a refusal must come before the first pixel is written.
        // With height 5 on a 4-row surface, a check made row by row would already have changed
        // four rows.
        std::vector<std::uint8_t> before;
        if (c.surface != nullptr) before = memoryOf(c.surface);
        EXPECT_FALSE(SDLWEBWriteIMG(c.surface, c.image, c.w, c.h));
        if (c.surface != nullptr) {
            EXPECT_EQ(memoryOf(c.surface), before);
        }
    }
    // An empty rectangle is no fault.
    EXPECT_TRUE(SDLWEBWriteIMG(ordinary.get(), image.get(), 0, 0));
}

// The browser's symbol for a key without a character: its scancode with bit 10 set.
constexpr std::int32_t scan(std::int32_t scancode) {
    // The shift binds tighter than the bitwise or, so this is scancode | 1024: scan(81) is 1105,
    // whose low byte 81 is the letter Q.
    return scancode | 1 << 10;
}

TEST(WebKeys, BrowserSymbolsBecomeTheDesktopsOwn) {
    struct Case {
        const char* key;
        std::int32_t browser;
        std::int32_t desktop;
    };
    // Symbols without bit 10 come back unchanged, 316 for Print included. The others follow no
    // single offset: F12 is scancode 69 but F15 is 106, keypad 0 comes after keypad 9, and left
    // Ctrl precedes left Shift while the desktop numbers them the other way round. F2 must turn
    // from 1083 into 283 for its low byte to read as Escape's 27. Function keys past F15 give
    // SDLK_UNKNOWN.
    const Case cases[] = {
        {"Escape", 27, SDLK_ESCAPE},
        {"space", 32, SDLK_SPACE},
        {"q, also with Shift", 113, SDLK_q},
        {"Return", 13, SDLK_RETURN},
        {"Delete", 127, SDLK_DELETE},
        {"Print", 316, SDLK_PRINT},
        {"down arrow, whose scancode reads as Q", scan(81), SDLK_DOWN},
        {"up arrow", scan(82), SDLK_UP},
        {"left arrow", scan(80), SDLK_LEFT},
        {"right arrow", scan(79), SDLK_RIGHT},
        {"F1", scan(58), SDLK_F1},
        {"F2, which reads as Escape on the desktop", scan(59), SDLK_F2},
        {"F7, which reads as space on the desktop", scan(64), SDLK_F7},
        {"F12", scan(69), SDLK_F12},
        {"F15", scan(106), SDLK_F15},
        {"Insert", scan(73), SDLK_INSERT},
        {"Home", scan(74), SDLK_HOME},
        {"Page Up", scan(75), SDLK_PAGEUP},
        {"End", scan(77), SDLK_END},
        {"Page Down", scan(78), SDLK_PAGEDOWN},
        {"Caps Lock", scan(57), SDLK_CAPSLOCK},
        {"Num Lock", scan(83), SDLK_NUMLOCK},
        {"keypad 0", scan(98), SDLK_KP0},
        {"keypad 1", scan(89), SDLK_KP1},
        {"keypad 9", scan(97), SDLK_KP9},
        {"keypad .", scan(99), SDLK_KP_PERIOD},
        {"keypad /", scan(84), SDLK_KP_DIVIDE},
        {"keypad *", scan(85), SDLK_KP_MULTIPLY},
        {"keypad -", scan(86), SDLK_KP_MINUS},
        {"keypad +", scan(87), SDLK_KP_PLUS},
        {"left Shift", scan(225), SDLK_LSHIFT},
        {"right Shift", scan(229), SDLK_RSHIFT},
        {"left Ctrl", scan(224), SDLK_LCTRL},
        {"right Ctrl", scan(228), SDLK_RCTRL},
        {"left Alt", scan(226), SDLK_LALT},
        {"right Alt", scan(230), SDLK_RALT},
        {"left Super", scan(227), SDLK_LSUPER},
        {"right Super", scan(231), SDLK_RSUPER},
        {"Menu", scan(101), SDLK_MENU},
        {"F16, which the desktop has no key for", scan(107), SDLK_UNKNOWN},
        {"F24", scan(115), SDLK_UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(SDLWEBDesktopKey(c.browser), c.desktop) << c.key;
}

}  // namespace
