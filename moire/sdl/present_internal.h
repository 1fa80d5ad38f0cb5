// How SDLDPYShowIMG writes a desktop screen, open to the tests and benchmarks: the row writers it
// uses where it does better than SDL's blit, and the plain reference it is held to. Internal to
// sdl/, its tests and benchmarks: not installed.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "moire/img/img.h"
#include "moire/sdl/sdldpy.h"

// The same picture as SDLDPYShowIMG, made the plain way: each call wraps the image in a new
// surface, converts it with SDL_DisplayFormat, blits and frees both (in the browser, whose SDL
// has no conversion, it is SDLDPYShowIMG). The reference that SDLDPYShowIMG is tested and
// measured against.
void SDLDPYShowIMGConverted(SDLDPY* display, const IMG* image);

// SDLDPYSetPictureMode's last step, open to the tests, which choose views that their screen
// would not: sets the mode (SDLDPYSetModeDepth with the display's depth) and, once it is set,
// the view. False, with the view unscaled, when the mode is refused.
bool SDLDPYSetModeView(SDLDPY* display, std::int32_t width, std::int32_t height, std::int32_t depth,
                       const SDLDPYVIEW& view);

namespace moire::sdl_internal {

// The IMG pixel layout 0x00RRGGBB. The top byte is declared unused, not alpha: shown opaque
// either way, but a surface with alpha would be blended by a direct blit, and sdl12-compat
// converts one to an 8-bit screen with other palette entries than the colours pick.
constexpr std::uint32_t kRedMask = 0x00FF0000u;
constexpr std::uint32_t kGreenMask = 0x0000FF00u;
constexpr std::uint32_t kBlueMask = 0x000000FFu;

// How the image's rows reach a screen of this format: a 32-bit screen in the image's layout
// takes them as they are (SDL's copy blit moves 8 bytes at a time with non-temporal stores,
// several times slower than memcpy); a 16-bit screen takes each channel cut to its bits as
// SDL's blit cuts them (its converter goes one pixel at a time). Any other screen is left to
// SDL.
enum class Rows { sdl, copy, pack16 };
Rows rowsFor(const SDL_PixelFormat& format);

// Writes the top-left w × h pixels of image into the screen row by row, the way rows says
// (copy or pack16), clipped to the screen. False when the screen cannot be locked.
bool writeRows(SDL_Surface* screen, const IMG* image, std::int32_t w, std::int32_t h, Rows rows);

// One row of w 0x00RRGGBB pixels into a 16-bit screen row of format (Rows::pack16): each
// channel's top bits at its place. packRow16Plain, pixel by pixel, defines the result; the
// other forms equal it: packRow16Blocks in blocks that the compiler vectorizes for the build's
// processor (SSE2 on x86-64), and an AVX2 form of the same. packRow16 runs the fastest form
// this processor has.
using PackRow16 = void (*)(std::uint16_t* to, const std::uint32_t* from, std::int32_t w,
                           const SDL_PixelFormat& format);
void packRow16(std::uint16_t* to, const std::uint32_t* from, std::int32_t w,
               const SDL_PixelFormat& format);
void packRow16Plain(std::uint16_t* to, const std::uint32_t* from, std::int32_t w,
                    const SDL_PixelFormat& format);
void packRow16Blocks(std::uint16_t* to, const std::uint32_t* from, std::int32_t w,
                     const SDL_PixelFormat& format);

// The AVX2 form, or null where the processor has no AVX2.
PackRow16 packRow16Avx2();

}  // namespace moire::sdl_internal
