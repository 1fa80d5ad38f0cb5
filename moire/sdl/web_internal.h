// Emscripten's SDL, which the web page runs on, differs from desktop SDL 1.2 in two places that
// the platform layer makes good, so that the page shows the desktop's frames and reads the
// desktop's keys:
//
// - Its surfaces live in canvases. It has no SDL_DisplayFormat, and a surface laid over foreign
//   pixels never reaches its canvas; the screen takes only what is written into its memory
//   between SDL_LockSurface and SDL_UnlockSurface, in its own channel order (red in the low
//   byte). SDLWEBWriteIMG converts an image into such memory.
// - Its key symbols are SDL 2's: keys without a character carry a scancode with bit 10 set
//   (the down arrow is 81 | 1024, whose low byte is the code of "Q"). SDLWEBDesktopKey gives
//   the desktop symbol of the same key.
//
// Both are plain functions of their arguments, built on every platform so that the desktop
// tests hold them to the desktop's own values. Internal to sdl/ and its tests: not installed.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "moire/img/img.h"

// Writes the top-left w × h pixels of the image into the surface's pixel memory, each converted
// from 0x00RRGGBB to the surface's channel order with the surface's alpha bits set (opaque).
// The surface must have 32 bits per pixel and red, green and blue masks of one whole byte
// each; its memory must be reachable (locked where SDL needs that). False, with nothing
// written, for another format, a null argument, or w or h outside both the image and the
// surface.
bool SDLWEBWriteIMG(SDL_Surface* surface, const IMG* image, std::int32_t w, std::int32_t h);

// The desktop SDL 1.2 key symbol of the key for which Emscripten's SDL reports `symbol`:
// symbols of keys with a character are the same on both and come back unchanged; the scancode
// symbols of arrows, function keys, keypad, modifiers and the like become the desktop's (the
// down arrow 274, F2 283); a scancode symbol that desktop SDL 1.2 has no key for becomes 0.
std::int32_t SDLWEBDesktopKey(std::int32_t symbol);
