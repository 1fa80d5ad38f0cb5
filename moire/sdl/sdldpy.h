// SDLDPY: the one display. Sets SDL's video mode, keeps the screen surface and presents an
// IMG on it, in one of three ways (ShowIMG converts through SDL and fits any screen; SwapIMG
// and CopyIMG hand the raw 0x00RRGGBB pixels over and fit only a 32-bit screen of that layout).
// It works alike on classic SDL 1.2 and on sdl12-compat (SDL 1.2's API over SDL2).
//
// The record is a singleton: every SDLDPYNew after the first hands back the same record until
// SDLDPYFree releases it; the next SDLDPYNew then makes a fresh display. Operations taking a
// display accept only that singleton (SDLDPYSetMode: any non-null pointer while it exists).
//
// Failures are reported through SDLDPYError, which prints only when the module's trace switch
// is on (off in the shipped build), and the operation returns its neutral result. SDL's own
// error text is never read here.
#pragma once

#include <cstdint>

#include "moire/img/img.h"

struct SDLDPY {
    std::int32_t width;         // of the current video mode, in pixels
    std::int32_t height;        // of the current video mode, in pixels
    std::int32_t bitsPerPixel;  // of the screen surface
};

// Where SDLDPYShowIMG puts an image on the screen. Unscaled (after SDLDPYSetMode): the image's
// top-left part that fits, at the screen's top-left corner. Scaled (after SDLDPYSetPictureMode
// chose so): the whole image stretched by nearest neighbour to width × height, its top-left
// corner at (x, y), the rest of the screen black.
struct SDLDPYVIEW {
    bool scaled;
    std::int32_t x, y, width, height;  // scaled: the picture's place and size on the screen
};

// The scale of SDLDPYSetPictureMode: a whole factor from 1 to SDLDPYMaxScale, or one of these.
constexpr std::int32_t SDLDPYScaleLargest = 0;  // the largest whole factor the screen takes
constexpr std::int32_t SDLDPYScaleFit = -1;     // fills the screen's height or width
constexpr std::int32_t SDLDPYMaxScale = 16;

// The display singleton. The first call makes it, starts SDL's video and learns the display's
// size (SDLDPYDisplaySize), then sets a 256 × 256 full-screen mode (a failed mode is reported
// but the record is still returned); later calls report and return
// the same record without setting a mode. Null (reported) when the record cannot be allocated.
SDLDPY* SDLDPYNew();

// Releases the display: drops the screen surface, frees the record and sets *display to null.
// A null address, a null *display or one that is not the singleton is reported; nothing freed.
void SDLDPYFree(SDLDPY** display);

// Sets a full-screen width × height mode (a window after SDLDPYSetWindowed(true)) at the
// current display depth, captioned "ORVA4018", and records it in the singleton; the view is
// unscaled. A null display, a negative size or no singleton is reported and changes nothing; a
// mode SDL refuses is reported and leaves no screen surface held.
void SDLDPYSetMode(SDLDPY* display, std::int32_t width, std::int32_t height);

// As SDLDPYSetMode, asking SDL for depth bits per pixel (0: the current display depth). A
// negative depth is reported and changes nothing. Lets a caller get a 32-bit screen.
void SDLDPYSetModeDepth(SDLDPY* display, std::int32_t width, std::int32_t height,
                        std::int32_t depth);

// Sets the mode for showing a picture of width × height at scale, and the view SDLDPYShowIMG
// shows it through (moire/sdl/layout_internal.h has every case). Full screen, SDLDPYScaleLargest:
// the picture's own mode where SDL lists it and the display is switched to listed modes (X11;
// not Windows, whose list is no promise), as SDLDPYSetMode(display, width, height) does; else
// a mode of the display's size (SDLDPYDisplaySize) with the picture at the largest whole factor
// that fits, centred on black, each pixel a sharp block (2 on 1920 × 1080, 5 on 3840 × 2160).
// On sdl12-compat, which would stretch a small mode itself and blur it, it fills the display
// as SDLDPYScaleFit does. SDLDPYScaleFit: the display's size, the picture as large as fills its
// height or its width (nearest neighbour: pixels of unequal sizes, never blurred). A factor N: for
// 1 the picture's own mode (on sdl12-compat the picture unstretched in the middle of the
// display's); else the picture N times as large centred on the display, or as the mode itself
// where it does not fit. A window (SDLDPYSetWindowed) is the picture: N times its size, or at
// SDLDPYScaleLargest the largest whole factor that leaves a tenth of the desktop's work area free
// each way (2 on a 1920 × 1080 desktop). In the browser the mode is always the picture's own
// size: the page scales it. A refused mode is followed by the picture's own mode. Reports and
// changes nothing for a null display, no singleton, a size not above 0 or another scale; a
// refused mode is reported as SDLDPYSetMode reports it.
void SDLDPYSetPictureMode(SDLDPY* display, std::int32_t width, std::int32_t height,
                          std::int32_t scale);

// The view of the mode set last (unscaled before any mode and after SDLDPYSetMode). Silent.
SDLDPYVIEW SDLDPYView();

// The display's size as SDL told it before the first mode (its desktop mode), into *width and
// *height; 0 × 0 when SDL could not tell (its dummy driver, no video). Silent.
void SDLDPYDisplaySize(std::int32_t* width, std::int32_t* height);

// Whether the modes set from now on are windows of the mode's size instead of full screen; the
// mode already set stays as it is. Full screen until this is called; it outlives the display.
void SDLDPYSetWindowed(bool windowed);

// The display singleton, or null when none exists. Silent.
SDLDPY* SDLDPYCurrent();

// True when display is the singleton and holds a screen surface (a mode is set). Silent.
bool SDLDPYHasScreen(const SDLDPY* display);

// Shows image through the view (SDLDPYVIEW), converted to the screen's format, then presents.
// Unscaled, the top-left part of image that fits the mode lands at the screen's top-left
// corner, row for row, and the rest of the screen keeps its content. Scaled, the whole image
// is stretched into the view's place by nearest neighbour (as IMGScale stretches it), the
// rest of the screen is black, and only the view's place is presented after the first frame
// that blackened the rest. The pixels' top byte has no effect. Reports and shows nothing for a
// display that is not the singleton, a null image or one without pixels or with a negative size, no
// screen surface, an image row too wide for an SDL surface, or a failed conversion. A frame costs
// one copy of the image's rows (each scaled row written once, its repeats copied) when the screen
// holds 32-bit pixels in the image's layout, one pass packing them on a 16-bit screen, else one SDL
// blit through a surface that is kept for the next call with the same pixel array and size (freeing
// the image between calls is allowed); no allocation once the first frame of a mode and an image
// size has been shown.
void SDLDPYShowIMG(SDLDPY* display, const IMG* image);

// For a caller that draws the picture itself, without a copy: when the view is unscaled and
// the screen's memory holds width × height pixels in the IMG layout with rows of exactly width
// pixels, locks the screen and lays *picture over its memory (width, height, and pixels that
// belong to the screen: never freed, resized or used after SDLDPYPresentPicture), and returns
// true; the caller draws into it, then calls SDLDPYPresentPicture. False, with nothing locked
// and *picture unchanged, otherwise (the caller then draws into an image of its own and shows
// it with SDLDPYShowIMG). Silent.
bool SDLDPYLendPicture(SDLDPY* display, std::int32_t width, std::int32_t height, IMG* picture);

// Unlocks the screen that SDLDPYLendPicture lent and presents it; reports and does nothing
// when nothing is lent.
void SDLDPYPresentPicture(SDLDPY* display);

// Presents image by lending its pixel array to the screen surface for the update; the image
// must have the mode's size. Reports and shows nothing for a bad display or image, a size
// other than the mode's, no screen surface, a failed lock, or a screen whose rows would reach
// past the image's pixels. Where the update does not take the picture from the surface's
// memory (sdl12-compat, classic SDL's X11 driver; see SDLDPYSwapLends), lent memory would
// never be seen, so it presents as SDLDPYCopyIMG does instead, with one copy.
void SDLDPYSwapIMG(SDLDPY* display, IMG* image);

// True when SDLDPYSwapIMG lends the image's memory on this SDL and video driver, false when it
// copies instead.
bool SDLDPYSwapLends();

// Copies image's width × height pixels, value for value, into the screen's pixel memory, then
// presents; the image must have the mode's size. Reports and writes nothing for the same
// faults as SDLDPYSwapIMG, or a screen memory too small to hold the copy.
void SDLDPYCopyIMG(SDLDPY* display, const IMG* image);

// Sets the function called when the connection to the display server (the X server) is lost
// while a mode is set; null removes it. The function must not return (it ends the process):
// nothing can be shown any more. Without one, SDL's and Xlib's own handling stays.
using SDLDPYLostHandler = void (*)();
void SDLDPYSetLostHandler(SDLDPYLostHandler handler);

// Starts SDL's video subsystem ahead of the first mode, as that mode would, and returns the
// name of the driver SDL chose: constant text, "" when the video cannot start (the mode change
// then reports why). SDLDPYStopVideo stops it again.
const char* SDLDPYStartVideo();
void SDLDPYStopVideo();

// True when SDL's video driver named driver shows the user nothing: "dummy" and "offscreen"
// always, the drivers that draw with characters ("aalib", "caca") when standard output is not
// a terminal. False for a null name.
bool SDLDPYDriverShowsNothing(const char* driver, bool outputIsTerminal);

// "" for the singleton; null (reported) for anything else. The text is constant: not freed.
const char* SDLDPYToASCII(const SDLDPY* display);

// Always null: no display is made from text. Reports a null text and an existing display.
SDLDPY* SDLDPYFromASCII(const char* text);

// True when a and b are both the singleton; false (reported) otherwise.
bool SDLDPYEqual(const SDLDPY* a, const SDLDPY* b);

// The singleton itself, since the copy of the one display is that display (free only one of
// the two pointers); null (reported) for anything else.
SDLDPY* SDLDPYCopy(SDLDPY* display);

// Prints "SDLDPY error\n" on standard output when the trace switch is on; else does nothing.
void SDLDPYError();
