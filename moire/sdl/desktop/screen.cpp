// How the display shows a picture on desktop SDL 1.2, classic or sdl12-compat (SDL 1.2's API
// over SDL2), on Linux and Windows: through its own row writers where they do better than SDL,
// else through SDL's blit; and whether memory lent to the screen reaches it.
#include <SDL.h>

#include <cstdint>
#include <string_view>

#include "moire/sdl/present_internal.h"
#include "moire/sdl/sdl_internal.h"

// Desktop SDL 1.2's numbers for the flags of the mode (the browser's SDL numbers them as SDL 2's
// compatibility layer does).
static_assert((SDL_FULLSCREEN | SDL_ANYFORMAT | SDL_HWSURFACE) == 0x90000001u);
static_assert(SDL_DOUBLEBUF == 0x40000000u);

namespace {
// The surface that showOnScreen lays over an image's pixels, kept from one presentation to the
// next while the image's pixel array, shown size and row pitch stay the same: making it anew
// every frame would cost the allocations, and SDL's blit set-up, of every frame.
struct Overlay {
    SDL_Surface* surface = nullptr;
    const void* pixels = nullptr;
    std::int32_t w = 0, h = 0, pitch = 0;
};
Overlay gOverlay;

// sdl12-compat, SDL 1.2's API over SDL2, reports 1.2.50 or later; classic SDL 1.2 ends at 1.2.15.
bool overSdl2() {
    const SDL_version* linked = SDL_Linked_Version();
    return linked != nullptr && linked->major == 1 && linked->minor == 2 && linked->patch >= 50;
}
}  // namespace

namespace moire::sdl_internal {

bool showOnScreen(SDL_Surface* screen, const IMG* image, std::int32_t w, std::int32_t h) {
    if (const Rows rows = rowsFor(*screen->format); rows != Rows::sdl)
        return writeRows(screen, image, w, h, rows);
    const std::int32_t pitch = image->width * 4;
    if (gOverlay.surface == nullptr || gOverlay.pixels != image->pixels || gOverlay.w != w ||
        gOverlay.h != h || gOverlay.pitch != pitch) {
        dropKeptScreenState();
        // Opaque pixels blit straight into the screen's format: one copy when that format is
        // the image's own.
        gOverlay.surface = SDL_CreateRGBSurfaceFrom(image->pixels, w, h, 32, pitch, kRedMask,
                                                    kGreenMask, kBlueMask, 0);
        if (gOverlay.surface == nullptr) return false;
        gOverlay.pixels = image->pixels;
        gOverlay.w = w;
        gOverlay.h = h;
        gOverlay.pitch = pitch;
    }
    SDL_UpperBlit(gOverlay.surface, nullptr, screen, nullptr);
    return true;
}

bool showConvertedOnScreen(SDL_Surface* screen, const IMG* image, std::int32_t w, std::int32_t h,
                           std::int32_t x, std::int32_t y) {
    SDL_Surface* overlay = SDL_CreateRGBSurfaceFrom(image->pixels, w, h, 32, image->width * 4,
                                                    kRedMask, kGreenMask, kBlueMask, 0);
    if (overlay == nullptr) return false;
    SDL_Surface* converted = SDL_DisplayFormat(overlay);
    SDL_FreeSurface(overlay);
    if (converted == nullptr) return false;
    SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_UpperBlit(converted, nullptr, screen, &at);
    SDL_FreeSurface(converted);
    return true;
}

void dropKeptScreenState() {
    if (gOverlay.surface != nullptr) SDL_FreeSurface(gOverlay.surface);
    gOverlay = Overlay{};
}

// sdl12-compat shows a small full-screen mode stretched over the display by SDL2, smoothed;
// classic SDL switches the display's mode or centres the small mode on black.
SmallMode smallModeShown() {
    return overSdl2() ? SmallMode::smooth : SmallMode::centred;
}

}  // namespace moire::sdl_internal

// SDL_Flip and SDL_UpdateRect take the picture from the screen surface's pixel memory, so that
// memory lent to the surface reaches the screen, except on sdl12-compat (the picture comes from
// SDL2's own surface behind it) and on classic SDL's X11 driver (from its X image).
bool SDLDPYSwapLends() {
    return !overSdl2() && std::string_view(moire::sdl_internal::driverName()) != "x11";
}
