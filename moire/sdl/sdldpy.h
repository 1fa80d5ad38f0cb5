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

// The display singleton. The first call makes it and sets a 256 × 256 full-screen mode (a
// failed mode is reported but the record is still returned); later calls report and return
// the same record without setting a mode. Null (reported) when the record cannot be allocated.
SDLDPY* SDLDPYNew();

// Releases the display: drops the screen surface, frees the record and sets *display to null.
// A null address, a null *display or one that is not the singleton is reported; nothing freed.
void SDLDPYFree(SDLDPY** display);

// Sets a full-screen width × height mode (a window after SDLDPYSetWindowed(true)) at the
// current display depth, captioned "ORVA4018", and records it in the singleton. A null display, a
// negative size or no singleton is reported and changes nothing; a mode SDL refuses is reported and
// leaves no screen surface held.
void SDLDPYSetMode(SDLDPY* display, std::int32_t width, std::int32_t height);

// As SDLDPYSetMode, asking SDL for depth bits per pixel (0: the current display depth). A
// negative depth is reported and changes nothing. Lets a caller get a 32-bit screen.
void SDLDPYSetModeDepth(SDLDPY* display, std::int32_t width, std::int32_t height,
                        std::int32_t depth);

// Whether the modes set from now on are windows of the mode's size instead of full screen; the
// mode already set stays as it is. Full screen until this is called; it outlives the display.
void SDLDPYSetWindowed(bool windowed);

// The display singleton, or null when none exists. Silent.
SDLDPY* SDLDPYCurrent();

// True when display is the singleton and holds a screen surface (a mode is set). Silent.
bool SDLDPYHasScreen(const SDLDPY* display);

// Shows the top-left part of image that fits the mode at the screen's top-left corner, row for
// row, converted to the screen's format, then presents. The rest of the screen keeps its
// content; the pixels' top byte has no effect. Reports and shows nothing for a display that is
// not the singleton, a null image or one without pixels or with a negative size, no screen
// surface, an image row too wide for an SDL surface, or a failed conversion.
// A frame costs one copy of the image's rows when the screen holds 32-bit pixels in the
// image's layout, one pass packing them on a 16-bit screen, else one SDL blit through a surface
// laid over the image's pixels that is kept for the next call with the same pixel array and size
// (freeing the image between calls is allowed); no allocation in either case.
void SDLDPYShowIMG(SDLDPY* display, const IMG* image);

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
