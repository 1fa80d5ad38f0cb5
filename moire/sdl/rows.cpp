// The row writers of the desktop's SDLDPYShowIMG (moire/sdl/present_internal.h).
#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "moire/sdl/present_internal.h"

namespace moire::sdl_internal {

Rows rowsFor(const SDL_PixelFormat& format) {
    if (format.Amask != 0) return Rows::sdl;
    if (format.BytesPerPixel == 4 && format.Rmask == kRedMask && format.Gmask == kGreenMask &&
        format.Bmask == kBlueMask)
        return Rows::copy;
    if (format.BytesPerPixel == 2 && format.Rmask != 0 && format.Gmask != 0 && format.Bmask != 0)
        return Rows::pack16;
    return Rows::sdl;
}

namespace {
// Inlined into a plain and an AVX2 form below (SSE2 has no unsigned pack from 32 to 16 bits).
[[gnu::always_inline]] inline void packRow16Body(std::uint16_t* to, const std::uint32_t* from,
                                                 std::int32_t w, const SDL_PixelFormat& format) {
    const unsigned rLoss = format.Rloss, gLoss = format.Gloss, bLoss = format.Bloss;
    const unsigned rShift = format.Rshift, gShift = format.Gshift, bShift = format.Bshift;
    const auto pack = [&](std::uint32_t p) {
        return static_cast<std::uint16_t>((((p >> 16) & 0xFFu) >> rLoss) << rShift |
                                          (((p >> 8) & 0xFFu) >> gLoss) << gShift |
                                          ((p & 0xFFu) >> bLoss) << bShift);
    };
    std::int32_t x = 0;
    // Blocks of a fixed length, which the compiler turns into vector code.
    constexpr std::int32_t kBlock = 16;
    for (; x + kBlock <= w; x += kBlock)
        for (std::int32_t k = 0; k < kBlock; ++k) to[x + k] = pack(from[x + k]);
    for (; x < w; ++x) to[x] = pack(from[x]);
}

using PackRow16 = void (*)(std::uint16_t*, const std::uint32_t*, std::int32_t,
                           const SDL_PixelFormat&);

void packRow16Plain(std::uint16_t* to, const std::uint32_t* from, std::int32_t w,
                    const SDL_PixelFormat& format) {
    packRow16Body(to, from, w, format);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void packRow16Avx2(std::uint16_t* to, const std::uint32_t* from,
                                           std::int32_t w, const SDL_PixelFormat& format) {
    packRow16Body(to, from, w, format);
}
#endif

}  // namespace

// The form this processor runs best, chosen at the first call. (Chosen here rather than by the
// loader, which only some systems can do.)
void packRow16(std::uint16_t* to, const std::uint32_t* from, std::int32_t w,
               const SDL_PixelFormat& format) {
    static const PackRow16 chosen = [] {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return PackRow16{&packRow16Avx2};
#endif
        return PackRow16{&packRow16Plain};
    }();
    chosen(to, from, w, format);
}

bool writeRows(SDL_Surface* screen, const IMG* image, std::int32_t w, std::int32_t h, Rows rows) {
    w = std::min(w, screen->w);
    h = std::min(h, screen->h);
    if (w <= 0 || h <= 0) return true;
    if (SDL_LockSurface(screen) < 0) return false;
    auto* to = static_cast<std::uint8_t*>(screen->pixels);
    const std::uint32_t* from = image->pixels;
    for (std::int32_t y = 0; y < h; ++y) {
        if (rows == Rows::copy) {
            std::memcpy(to, from, static_cast<std::size_t>(w) * sizeof(std::uint32_t));
        } else {
            packRow16(reinterpret_cast<std::uint16_t*>(to), from, w, *screen->format);
        }
        to += screen->pitch;
        from += image->width;
    }
    SDL_UnlockSurface(screen);
    return true;
}

}  // namespace moire::sdl_internal
