// How the display shows a picture in the browser: Emscripten's SDL has no SDL_DisplayFormat and
// never sees pixels laid under a surface; its screen shows what is written into its memory
// while locked, in its own channel order (moire/sdl/web_internal.h).
#include <SDL.h>

#include <cstdint>

#include "moire/sdl/sdl_internal.h"
#include "moire/sdl/web_internal.h"

namespace moire::sdl_internal {

bool showOnScreen(SDL_Surface* screen, const IMG* image, std::int32_t w, std::int32_t h) {
    if (SDL_LockSurface(screen) < 0) return false;
    const bool written = SDLWEBWriteIMG(screen, image, w, h);
    SDL_UnlockSurface(screen);
    return written;
}

// Without a conversion the plain way is the one above.
bool showConvertedOnScreen(SDL_Surface* screen, const IMG* image, std::int32_t w, std::int32_t h,
                           std::int32_t x, std::int32_t y) {
    return x == 0 && y == 0 && showOnScreen(screen, image, w, h);
}

// Nothing is kept from one picture to the next.
void dropKeptScreenState() {}

// The canvas holds the mode's pixels; the page sizes it on the screen.
SmallMode smallModeShown() {
    return SmallMode::page;
}

}  // namespace moire::sdl_internal

// The screen's memory is what the browser's SDL puts on its canvas.
bool SDLDPYSwapLends() {
    return true;
}
