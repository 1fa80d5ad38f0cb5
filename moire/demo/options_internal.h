// The demo program's command line, one row an option, read by the grammar every moire program
// shares (moire/cli/cli.h): "--fps N" or "--fps=N" with N a decimal from 0 to DemoMaxFps,
// "--window", "--scale N" (1 to SDLDPYMaxScale) or "--scale fit", "--palette P" (0 to
// 2), "--terminal", "--frame N" (0 to DemoMaxFrame), "--still", and --help (-h) and --version. The
// program's entry reads it; a program built on the library sets DemoOptions itself.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "moire/cli/cli.h"
#include "moire/demo/options.h"

// --scale: a whole factor, or fit.
inline bool DemoSetScale(DemoOptions& options, const char* value) {
    if (std::string_view(value) == "fit") {
        options.scale = SDLDPYScaleFit;
        return true;
    }
    const auto n = cli::ParseInteger(value, 1, SDLDPYMaxScale);
    if (n) options.scale = static_cast<std::int32_t>(*n);
    return n.has_value();
}

// --fps: the pace, and that it was given (the terminal's default differs from the desktop's).
inline bool DemoSetFps(DemoOptions& options, const char* value) {
    const auto n = cli::ParseInteger(value, 0, DemoMaxFps);
    if (n) {
        options.fps = static_cast<std::uint32_t>(*n);
        options.fpsGiven = true;
    }
    return n.has_value();
}

inline constexpr cli::Option<DemoOptions> kDemoOptionTable[] = {
    {"--fps", "N",
     "show N frames a second (0 to 1000; 0: unpaced); by default unpaced,\n"
     "30 in a terminal",
     &DemoSetFps, "a number of frames a second from 0 to 1000"},
    cli::Switch<&DemoOptions::window>("--window",
                                      "show the picture in a window instead of full screen"),
    {"--scale", "N|fit",
     "show the 640x400 picture N times as large (1 to 16; 1: its own size), or\n"
     "fit: as large as fills the screen's height or width; by default the largest\n"
     "whole factor the screen or, in a window, the desktop takes",
     &DemoSetScale, "a whole factor from 1 to 16 or fit"},
    cli::Palette<&DemoOptions::palette>(),
    cli::Switch<&DemoOptions::terminal>(
        "--terminal",
        "show the 80x50 text screen in this terminal, each cell as a character;\n"
        "chosen by itself in a terminal with no display and no SDL_VIDEODRIVER"),
    cli::Number<&DemoOptions::frame, 0, DemoMaxFrame>(
        "--frame", "N", "start at frame N, as if N frames had been shown (0 to 2147483647)",
        "a frame number from 0 to 2147483647"),
    cli::Switch<&DemoOptions::still>("--still",
                                     "hold the first frame: nothing moves; the keys still work"),
};
static_assert(DemoMaxFps == 1000 && SDLDPYMaxScale == 16 && DemoMaxFrame == 2147483647,
              "the help and the reasons above name the ranges");

// Reads the program's arguments into *options. Empty when the demo is to run; otherwise the
// exit status of what was answered instead: --help through help() and --version on standard
// output (0), bad usage as one line on standard error, "moire: what (see moire --help)" (2).
inline std::optional<int> DemoReadCommandLine(std::span<char* const> argv, DemoOptions* options,
                                              void (*help)()) {
    cli::SetProgram("moire");
    const cli::Parsed parsed = cli::ParseArguments(
        argv, std::span<const cli::Option<DemoOptions>>(kDemoOptionTable), *options);
    return cli::Answer(parsed, "", help, false);
}
