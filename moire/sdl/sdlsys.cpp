/*
 * Passes clock, delay and error text straight through from SDL, turning null text into empty.
 */
#include "moire/sdl/sdlsys.h"

#include <SDL.h>

std::uint32_t SDLSYSTicks() {
    return SDL_GetTicks();
}

void SDLSYSDelay(std::uint32_t milliseconds) {
    SDL_Delay(milliseconds);
}

const char* SDLSYSReason() {
    const char* reason = SDL_GetError();
    return reason != nullptr ? reason : "";
}
