// The demo's options. With the defaults the demo runs full screen, unpaced, with the picture
// as large as the screen takes it and the palette drawn at random. The program reads them from
// its command line (--fps N, --window, --scale N|fit, --palette P, --terminal, --frame N,
// --still); a program of its own sets them with DemoSetOptions before DemoInit.
#pragma once

#include <cstdint>

#include "moire/sdl/sdldpy.h"

struct DemoOptions {
    std::uint32_t fps = 0;  // frames a second, 0 for as fast as the machine allows
    bool fpsGiven = false;  // fps was asked for; otherwise the terminal takes DemoTerminalFps
    bool window = false;    // a window instead of full screen
    // The picture's scale (SDLDPYSetPictureMode): a whole factor, or the largest that fits, or
    // filling the screen's height or width.
    std::int32_t scale = SDLDPYScaleLargest;
    std::int32_t palette = -1;  // 0, 1 or 2; -1: drawn at random
    bool terminal = false;      // the text screen in the terminal (moire/term) instead of SDL
    std::int64_t frame = 0;     // the first frame shown: the scene moved this many frames on
    bool still = false;         // the first frame held: nothing moves, the keys still work
};

// The pace of the terminal when --fps does not set one: a terminal need not be driven harder.
constexpr std::uint32_t DemoTerminalFps = 30;

// The largest first frame (moire-shot's --frame takes the same).
constexpr std::int64_t DemoMaxFrame = 2147483647;

// The largest pace accepted: a millisecond a frame, the resolution of the clock that paces.
constexpr std::uint32_t DemoMaxFps = 1000;

// The options the next DemoInit applies; until this is called, the defaults above.
void DemoSetOptions(const DemoOptions& options);
const DemoOptions& DemoCurrentOptions();
