// The display's row writers: which screens they write themselves, and the 16-bit packer, whose
// every form equals the plain walk that defines it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "moire/sdl/present_internal.h"
#include "moire/util/owners.h"

namespace {

using namespace moire::sdl_internal;
using Surface = std::unique_ptr<SDL_Surface, moire::FreeWith<SDL_FreeSurface>>;

// Makes a single pixel, since the tests want only the format that SDL derives from the depth and
// masks. The result is null when SDL refuses, so callers check it before they reach for the
// format.
Surface surfaceOf(int depth, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return Surface(SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, depth, r, g, b, a));
}

// The choice rests on the format alone. Copying needs 32 bits with exactly the image's masks;
// packing takes any colour masks tried here, as long as there are 16 bits and no alpha mask.
TEST(Rows, OnlyTheImageLayoutIsCopiedAndOnlyOpaque16BitScreensArePacked) {
    const struct {
        const char* name;
        int depth;
        std::uint32_t r, g, b, a;
        Rows rows;
    } cases[] = {
        {"32 bits in the image's layout", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0, Rows::copy},
        {"32 bits, blue first", 32, 0x0000FF, 0x00FF00, 0xFF0000, 0, Rows::sdl},
        {"32 bits with alpha", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000, Rows::sdl},
        {"24 bits", 24, 0xFF0000, 0x00FF00, 0x0000FF, 0, Rows::sdl},
        {"16 bits, 5-6-5", 16, 0xF800, 0x07E0, 0x001F, 0, Rows::pack16},
        {"16 bits, 5-5-5", 16, 0x7C00, 0x03E0, 0x001F, 0, Rows::pack16},
        {"16 bits with alpha", 16, 0x0F00, 0x00F0, 0x000F, 0xF000, Rows::sdl},
        {"8 bits, palettised", 8, 0, 0, 0, 0, Rows::sdl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s = surfaceOf(c.depth, c.r, c.g, c.b, c.a);
        ASSERT_TRUE(s);
        EXPECT_EQ(rowsFor(*s->format), c.rows);
    }
}

TEST(PackRow16, PlainCutsEachChannelToItsTopBitsAtItsPlace) {
    Surface rgb565 = surfaceOf(16, 0xF800, 0x07E0, 0x001F, 0);
    Surface rgb555 = surfaceOf(16, 0x7C00, 0x03E0, 0x001F, 0);
    ASSERT_TRUE(rgb565 && rgb555);
    const struct {
        std::uint32_t pixel;
        // For 0x080408 each channel holds just its lowest kept bit in 5-6-5: 8 >> 3 = 1 at bit 11,
        // 4 >> 2 = 1 at bit 5 and 8 >> 3 = 1 at bit 0 make 0x0821. In 5-5-5 green loses that bit,
        // as 4 >> 3 = 0, and red moves to bit 10: 0x0401.
        std::uint16_t on565, on555;
    } cases[] = {
        {0x000000, 0x0000, 0x0000},   {0xFFFFFF, 0xFFFF, 0x7FFF}, {0xFF0000, 0xF800, 0x7C00},
        {0x00FF00, 0x07E0, 0x03E0},   {0x0000FF, 0x001F, 0x001F}, {0x080408, 0x0821, 0x0401},
        {0x070307, 0x0000, 0x0000},    // below every channel's lowest kept bit
        {0xFF000000, 0x0000, 0x0000},  // the top byte is no colour
    };
    for (const auto& c : cases) {
        std::uint16_t out = 0;
        packRow16Plain(&out, &c.pixel, 1, *rgb565->format);
        EXPECT_EQ(out, c.on565) << std::hex << c.pixel;
        packRow16Plain(&out, &c.pixel, 1, *rgb555->format);
        EXPECT_EQ(out, c.on555) << std::hex << c.pixel;
    }
}

// Every form this processor runs, packRow16's choice among them included.
std::vector<std::pair<const char*, PackRow16>> fastForms() {
    std::vector<std::pair<const char*, PackRow16>> forms = {{"chosen", &packRow16},
                                                            {"blocks", &packRow16Blocks}};
    // A null pointer means the form cannot run here, so it must not reach the list, whose entries
    // are called unchecked.
    if (PackRow16 avx2 = packRow16Avx2()) forms.emplace_back("AVX2", avx2);
    return forms;
}

// Widths around the block length and a whole frame row; the row ends before the buffer does,
// so a write past the row's last pixel shows.
TEST(PackRow16, EveryFormEqualsThePlainWalkAndWritesNothingPastTheRow) {
    // Blue first and 4-4-4 catch a form that assumes fixed shifts or channel widths instead of
    // taking them from the format.
    const struct {
        const char* name;
        std::uint32_t r, g, b;
    } formats[] = {
        {"5-6-5", 0xF800, 0x07E0, 0x001F},
        {"5-5-5", 0x7C00, 0x03E0, 0x001F},
        {"5-6-5, blue first", 0x001F, 0x07E0, 0xF800},
        {"4-4-4", 0x0F00, 0x00F0, 0x000F},
    };
    // The source has the same spare pixels, so at width 640 a form that reads a little past the
    // row stays inside the buffer.
    constexpr std::int32_t kSpare = 24;
    constexpr std::uint16_t kGuard = 0xA5A5;
    std::vector<std::uint32_t> from(640 + kSpare);
    std::uint32_t seed = 2024;
    // Unsigned arithmetic wraps, and the fixed seed gives the same pixels on every run.
    for (std::uint32_t& p : from) p = seed = seed * 1664525u + 1013904223u;  // top bytes too
    for (const auto& f : formats) {
        Surface s = surfaceOf(16, f.r, f.g, f.b, 0);
        ASSERT_TRUE(s);
        // Width 0 must leave the buffer untouched; 639 is 39 times 16 and a remainder of 15.
        for (const std::int32_t w : {0, 1, 7, 15, 16, 17, 31, 32, 33, 639, 640}) {
            std::vector<std::uint16_t> want(w + kSpare, kGuard);
            packRow16Plain(want.data(), from.data(), w, *s->format);
            for (const auto& [name, form] : fastForms()) {
                SCOPED_TRACE(std::string(f.name) + ", " + name + ", width " + std::to_string(w));
                // A fresh buffer for each form, so that pixels left by one cannot pass for the
                // work of the next.
                std::vector<std::uint16_t> got(w + kSpare, kGuard);
                form(got.data(), from.data(), w, *s->format);
                // Compares the guard pixels along with the row.
                EXPECT_EQ(got, want);
            }
        }
    }
}

}  // namespace
