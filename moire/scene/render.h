// The scene's screen renderer: turns the whole text screen into pixels through a font.
#pragma once

#include "moire/img/img.h"
#include "moire/text/font.h"
#include "moire/text/txtscr.h"

// Draws every cell of screen, row by row, with FONTDrawChar at pixel (column × 8, row × 8)
// of target. The 8-pixel step is fixed, whatever the font's cell size. Adds pixels only:
// the target is not cleared. Bad fonts and targets are reported by FONTDrawChar and IMGBlit;
// a null screen draws nothing.
void SCENERenderScreen(IMG* target, const TXTSCR* screen, const FONT* font);

// One pass with the result of IMGClear(target) followed by SCENERenderScreen(target, screen,
// font), reports included; for the demo's frame, which is cleared before every render.
void SCENERenderScreenCleared(IMG* target, const TXTSCR* screen, const FONT* font);
