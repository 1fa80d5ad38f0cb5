// The demo's command line. With no arguments the demo runs as it always has: full screen and
// unpaced. --fps N paces it at N frames a second (0: unpaced), --window shows the same
// 640 × 400 picture in a window; --help and --version are answered without starting it.
#pragma once

#include <cstdint>
#include <string>

struct DemoOptions {
    std::uint32_t fps = 0;  // frames a second, 0 for as fast as the machine allows
    bool window = false;    // a window of the picture's size instead of full screen
};

// The largest pace accepted: a millisecond a frame, the resolution of the clock that paces.
constexpr std::uint32_t DemoMaxFps = 1000;

// What the command line asks for.
enum class DemoCommand { Run, Help, Version, Usage };

// Reads argv[1] … argv[argc − 1] into *options: "--fps N" or "--fps=N" with N a decimal from 0
// to DemoMaxFps, "--window", "--help" or "-h", "--version". Usage, with *reason saying what is
// wrong (e.g. "--fps wants a number of frames a second from 0 to 1000, not 'x'"), for anything
// else; Help and Version as soon as either is seen.
DemoCommand DemoParseOptions(int argc, const char* const* argv, DemoOptions* options,
                             std::string* reason);

// The options the next DemoInit applies; until this is called, the defaults above.
void DemoSetOptions(const DemoOptions& options);
const DemoOptions& DemoCurrentOptions();
