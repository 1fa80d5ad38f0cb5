// SDLSYS: the SDL services the demo needs beyond the display and the keyboard, so that the
// code above the platform layer calls SDL only through sdl/.
#pragma once

#include <cstdint>

// Milliseconds since SDL was started, wrapping after about 49 days (SDL_GetTicks).
std::uint32_t SDLSYSTicks();

// Waits for milliseconds, at least (SDL_Delay).
void SDLSYSDelay(std::uint32_t milliseconds);

// SDL's text for its latest failure, empty when there is none; never null (SDL_GetError).
const char* SDLSYSReason();
