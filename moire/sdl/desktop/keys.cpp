// Desktop SDL 1.2 reports its own key symbols.
#include "moire/sdl/sdl_internal.h"

SDLKey moire::sdl_internal::desktopKey(SDLKey symbol) {
    return symbol;
}
