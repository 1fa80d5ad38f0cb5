// What the platform layer's sources share: the display's state, kept by sdldpy.cpp, for the
// presentations (present.cpp); and what each platform's SDL does its own way, in one folder per
// platform that the build chooses: desktop/ (SDL 1.2 or sdl12-compat, on Linux and Windows) and
// emscripten/ (the browser's SDL). Internal to sdl/: not installed.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "moire/img/img.h"
#include "moire/sdl/layout_internal.h"
#include "moire/sdl/sdldpy.h"

namespace moire::sdl_internal {

// Kept by sdldpy.cpp.

// True when display is the display singleton (so not null).
bool isDisplay(const SDLDPY* display);

// The held screen surface, or null. A surface that is no longer SDL's video surface (the video
// was shut down under the display) has been freed by SDL, so it is dropped, not used.
SDL_Surface* liveScreen();

// True when the screen surface is double-buffered: presented by SDL_Flip, else by updating it
// whole.
bool doubleBuffered();

// The video driver's name, or "" before the video is up. Held until the next call.
const char* driverName();

// The view the mode was set with (SDLDPYView).
const SDLDPYVIEW& view();

// Kept by present.cpp.

// Drops what the scaled presentation keeps from one frame to the next (its scale plan, rows
// and canvas), so that the next frame starts over, borders included; called whenever the
// screen surface goes.
void dropScaledState();

// One per platform: desktop/screen.cpp, emscripten/screen.cpp.

// Writes the top-left w × h pixels of image (w and h within both the image and the mode) onto
// screen as SDLDPYShowIMG shows them, without presenting. False when nothing could be written.
bool showOnScreen(SDL_Surface* screen, const IMG* image, std::int32_t w, std::int32_t h);

// The same picture made the plain way, for SDLDPYShowIMGConverted, with its top-left corner at
// (x, y) of the screen (the scaled reference places it so; the browser's SDL only at (0, 0)).
bool showConvertedOnScreen(SDL_Surface* screen, const IMG* image, std::int32_t w, std::int32_t h,
                           std::int32_t x = 0, std::int32_t y = 0);

// Drops whatever showOnScreen keeps from one call to the next; called whenever the screen
// surface goes.
void dropKeptScreenState();

// How this platform's SDL shows a full-screen mode smaller than the display.
SmallMode smallModeShown();

// One per window system: x11/, windows/, none/ desktop.cpp.

// The part of the desktop that windows may take (without panels and task bars), as the
// window system tells it; 0 × 0 when it does not.
Size workArea();

// Whether a full-screen mode that SDL lists is one to switch the display to.
bool takesListedModes();

// One per platform: desktop/keys.cpp, emscripten/keys.cpp.

// The desktop SDL 1.2 symbol of the key that this platform's SDL reports as symbol.
SDLKey desktopKey(SDLKey symbol);

}  // namespace moire::sdl_internal
