// Seams into the demo's private state, for the tests and for other entries: the desktop program
// does not use them; the web page's entry (web/entry.cpp) forces its palette and frame through
// DemoTestScene. Not installed.
#pragma once

#include <cstdint>

#include "moire/demo/demo.h"
#include "moire/img/img.h"
#include "moire/scene/scene.h"
#include "moire/sdl/sdldpy.h"
#include "moire/sdl/sdlkbd.h"

// The quit flag, and a way to set it (as if a key had been handled).
std::int8_t DemoTestQuitFlag();
void DemoTestSetQuitFlag(std::int8_t flag);

// The objects DemoInit made, or null before it and after DemoDone. The frame image holds the
// frame shown only where the screen cannot be drawn into directly (SDLDPYLendPicture).
SDLDPY* DemoTestDisplay();
SDLKBD* DemoTestKeyboard();
IMG* DemoTestFrameImage();

// The scene DemoInit made (font, text screen, layers, scroller, logo indices), or null before
// it and after DemoDone. A test may steer it, e.g. force a palette with SCENESetPalette.
SCENE* DemoTestScene();

// Number of passes of the frame loop begun since DemoInit.
std::int32_t DemoTestPassCount();

// Calls hook(context) at the start of every frame, before anything is composed or polled, so
// that a test can push the events for that frame; null removes it.
using DemoTestFrameHook = void (*)(void* context);
void DemoTestSetFrameHook(DemoTestFrameHook hook, void* context);
