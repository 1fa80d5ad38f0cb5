// The browser's SDL numbers keys as SDL 2 does (moire/sdl/web_internal.h); the key code is the
// desktop's.
#include "moire/sdl/sdl_internal.h"
#include "moire/sdl/web_internal.h"

SDLKey moire::sdl_internal::desktopKey(SDLKey symbol) {
    return static_cast<SDLKey>(SDLWEBDesktopKey(symbol));
}
