// The demo's options. With the defaults the demo runs as it always has: full screen and
// unpaced. The program reads them from its command line (--fps N, --window); a program of its
// own sets them with DemoSetOptions before DemoInit.
#pragma once

#include <cstdint>

struct DemoOptions {
    std::uint32_t fps = 0;  // frames a second, 0 for as fast as the machine allows
    bool window = false;    // a window of the picture's size instead of full screen
};

// The largest pace accepted: a millisecond a frame, the resolution of the clock that paces.
constexpr std::uint32_t DemoMaxFps = 1000;

// The options the next DemoInit applies; until this is called, the defaults above.
void DemoSetOptions(const DemoOptions& options);
const DemoOptions& DemoCurrentOptions();
