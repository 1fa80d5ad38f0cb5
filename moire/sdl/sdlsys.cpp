#include "moire/sdl/sdlsys.h"

#include <SDL.h>

std::uint32_t SDLSYSTicks() {
    return SDL_GetTicks();
}

const char* SDLSYSReason() {
    const char* reason = SDL_GetError();
    return reason != nullptr ? reason : "";
}
