// The row writers of the desktop's SDLDPYShowIMG (moire/sdl/present_internal.h).
#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "moire/sdl/present_internal.h"
#include "moire/util/cpu_internal.h"

namespace moire::sdl_internal {

// The alpha test comes first, so a 32-bit screen whose colour masks match the image's still goes
// to SDL if it has an alpha mask. A 32-bit screen with its channels in another order fits neither
// later test and goes to SDL too.
Rows rowsFor(const SDL_PixelFormat& format) {
    if (format.Amask != 0) return Rows::sdl;
    if (format.BytesPerPixel == 4 && format.Rmask == kRedMask && format.Gmask == kGreenMask &&
        format.Bmask == kBlueMask)
        return Rows::copy;
    // Two bytes per pixel covers 5-5-5 as well as 5-6-5, since the packing follows the format's
    // own losses and shifts.
    if (format.BytesPerPixel == 2 && format.Rmask != 0 && format.Gmask != 0 && format.Bmask != 0)
        return Rows::pack16;
    return Rows::sdl;
}

namespace {
// Where each channel of a pixel goes in a 16-bit screen pixel: its top 8 - loss bits at shift.
struct Packing {
    unsigned rLoss, gLoss, bLoss, rShift, gShift, bShift;
};

Packing packingOf(const SDL_PixelFormat& f) {
    return {f.Rloss, f.Gloss, f.Bloss, f.Rshift, f.Gshift, f.Bshift};
}

// Channels are cut, not rounded, and the top byte of p is ignored. On a 5-6-5 screen (losses 3, 2,
// 3, shifts 11, 5, 0), 0x00FF8040 gives 31, 32 and 8, packed as 0xFC08.
std::uint16_t pack16(std::uint32_t p, const Packing& k) {
    return static_cast<std::uint16_t>((((p >> 16) & 0xFFu) >> k.rLoss) << k.rShift |
                                      (((p >> 8) & 0xFFu) >> k.gLoss) << k.gShift |
                                      ((p & 0xFFu) >> k.bLoss) << k.bShift);
}

// The plain walk in blocks of a fixed length, which the compiler turns into vector code for
// the processor that the form calling it is built for.
[[gnu::always_inline]] inline void packBlocks(std::uint16_t* to, const std::uint32_t* from,
                                              std::int32_t w, const SDL_PixelFormat& format) {
    // A local copy, so that the stores through to cannot make the compiler reload the format's
    // fields for each pixel.
    const Packing k = packingOf(format);
    constexpr std::int32_t kBlock = 16;
    std::int32_t x = 0;
    for (; x + kBlock <= w; x += kBlock)
        for (std::int32_t i = 0; i < kBlock; ++i) to[x + i] = pack16(from[x + i], k);
    // The pixels left after the last whole block: for w = 35 the blocks write 0 to 31 and this
    // loop 32 to 34.
    for (; x < w; ++x) to[x] = pack16(from[x], k);
}
}  // namespace

void packRow16Plain(std::uint16_t* to, const std::uint32_t* from, std::int32_t w,
                    const SDL_PixelFormat& format) {
    const Packing k = packingOf(format);
    for (std::int32_t x = 0; x < w; ++x) to[x] = pack16(from[x], k);
}

void packRow16Blocks(std::uint16_t* to, const std::uint32_t* from, std::int32_t w,
                     const SDL_PixelFormat& format) {
    packBlocks(to, from, w, format);
}

#if defined(__x86_64__) || defined(__i386__)
namespace {
// The attribute reaches the loops only because packBlocks is inlined here. Running this without
// AVX2 can fault, so its address is given out only after the processor check.
[[gnu::target("avx2")]] void packBlocksAvx2(std::uint16_t* to, const std::uint32_t* from,
                                            std::int32_t w, const SDL_PixelFormat& format) {
    packBlocks(to, from, w, format);
}
}  // namespace
#endif

PackRow16 packRow16Avx2() {
#if defined(__x86_64__) || defined(__i386__)
    if (moire::ProcessorHasAvx2()) return &packBlocksAvx2;
#endif
    return nullptr;
}

// Chosen at the first call: the loader can choose only on some systems.
void packRow16(std::uint16_t* to, const std::uint32_t* from, std::int32_t w,
               const SDL_PixelFormat& format) {
    static const PackRow16 chosen = [] {
        const PackRow16 avx2 = packRow16Avx2();
        return avx2 != nullptr ? avx2 : &packRow16Blocks;
    }();
    chosen(to, from, w, format);
}

bool writeRows(SDL_Surface* screen, const IMG* image, std::int32_t w, std::int32_t h, Rows rows) {
    // Only the screen's bounds are applied here; w and h must already lie within the image.
    w = std::min(w, screen->w);
    h = std::min(h, screen->h);
    if (w <= 0 || h <= 0) return true;
    if (SDL_LockSurface(screen) < 0) return false;
    // Read after the lock, as SDL may set pixels only then.
    auto* to = static_cast<std::uint8_t*>(screen->pixels);
    const std::uint32_t* from = image->pixels;
    for (std::int32_t y = 0; y < h; ++y) {
        if (rows == Rows::copy) {
            std::memcpy(to, from, static_cast<std::size_t>(w) * sizeof(std::uint32_t));
        } else {
            packRow16(reinterpret_cast<std::uint16_t*>(to), from, w, *screen->format);
        }
        // The pitch counts bytes and may include padding, while image->width counts pixels. Both
        // step a full row even when w was clipped: a 640-pixel image on a 320-pixel screen writes
        // 320 and advances 640.
        to += screen->pitch;
        from += image->width;
    }
    SDL_UnlockSurface(screen);
    return true;
}

}  // namespace moire::sdl_internal
