// Where a picture of a fixed size goes on a screen: which video mode to ask SDL for and where,
// at which size, the picture stands on it. A plain function of what the display knows of the
// screen, so that every case is tested without a screen. Internal to sdl/ and its tests: not
// installed.
#pragma once

#include <cstdint>
#include <span>

namespace moire::sdl_internal {

struct Size {
    std::int32_t w = 0, h = 0;
    bool operator==(const Size&) const = default;
};

// How the platform's SDL shows a full-screen mode smaller than the display.
enum class SmallMode {
    centred,  // classic SDL 1.2: the mode as it is, centred unscaled where the display is larger
    smooth,   // sdl12-compat: scales it up itself, smoothing (blurring) the pixels
    page,     // the browser: the page scales the canvas; the mode is the picture's own size
};

// What the display knows of the screen when a mode is chosen.
struct ScreenFacts {
    Size display;                 // the display's size before the first mode; 0 × 0: unknown
    Size workArea;                // the part of it windows may take; 0 × 0: the whole display
    std::span<const Size> modes;  // the full-screen modes SDL lists
    bool anyMode = false;         // SDL takes every full-screen size (its list is "any")
    bool takesListed = true;      // a listed mode is one to switch the display to
    SmallMode smallMode = SmallMode::centred;
    bool windowed = false;
};

// The mode to ask for, and the picture's place and size on it.
struct Layout {
    Size mode;
    std::int32_t x = 0, y = 0;
    Size picture;
    bool operator==(const Layout&) const = default;
};

// The layout of a picture of size `picture` (both sides above 0) at `scale`: a factor from 1 to
// SDLDPYMaxScale, SDLDPYScaleLargest or SDLDPYScaleFit (sdldpy.h).
//
// Full screen, largest: the picture's own mode where SDL lists it (or takes any size) and the
// platform takes listed modes; else a mode of the display's size with the picture at the largest
// whole factor that fits, centred; on sdl12-compat the fit below instead (its own scaling blurs);
// in the browser the picture's own size. Fit: the display's size, the picture at the
// nearest-neighbour size that fills its height or its width. A factor N: the picture's own mode for
// 1, as SDL has always been asked (on sdl12-compat the display's with the picture centred,
// unstretched); else the display's size with the picture N times as large, centred, or the scaled
// size itself as the mode when it does not fit the display. An unknown display gets the
// picture's own mode.
//
// Windowed, the window is the picture: largest is the largest whole factor whose window leaves
// a tenth of the work area free in each direction (1 at least), fit is the largest size in
// that room, N is N times the picture.
Layout LayOut(const ScreenFacts& facts, Size picture, std::int32_t scale);

}  // namespace moire::sdl_internal
