// The display singleton and its modes (moire/sdl/sdldpy.h), the watch over the display
// server's connection, and what the layer tells of SDL's video drivers. The presentations are
// in present.cpp.
#include "moire/sdl/sdldpy.h"

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "moire/sdl/connection_internal.h"
#include "moire/sdl/layout_internal.h"
#include "moire/sdl/present_internal.h"
#include "moire/sdl/sdl_internal.h"
#include "moire/util/alloc_internal.h"

// The trace switch is fixed when the system is built; the shipped build leaves it off.
#ifndef MOIRE_SDLDPY_TRACE
#define MOIRE_SDLDPY_TRACE 0
#endif

static_assert(sizeof(bool) == 1, "SDLDPYEqual's truth value is one byte");

using moire::sdl_internal::driverName;
using moire::sdl_internal::dropKeptScreenState;
using moire::sdl_internal::dropScaledState;
using moire::sdl_internal::isDisplay;
using moire::sdl_internal::liveScreen;
using moire::sdl_internal::Size;

namespace {
constexpr bool kTrace = MOIRE_SDLDPY_TRACE != 0;

constexpr std::uint32_t kVideoFlags = SDL_FULLSCREEN | SDL_ANYFORMAT | SDL_HWSURFACE;
constexpr const char* kCaption = "ORVA4018";
constexpr std::int32_t kFirstModeSize = 256;

SDLDPY* gDisplay = nullptr;
SDL_Surface* gScreen = nullptr;
std::uint32_t gVideoFlags = 0;
bool gDoubleBuffer = false;
bool gWindowed = false;
SDLDPYLostHandler gLostHandler = nullptr;
Size gDisplaySize;   // learned before the first mode
SDLDPYVIEW gView{};  // how SDLDPYShowIMG shows an image on the mode set last

// SDL ignores SDL_FreeSurface on its video surface, so this frees nothing while the surface is
// SDL's; one that no longer is must not reach SDL_FreeSurface at all.
void releaseScreen() {
    if (SDL_Surface* screen = liveScreen()) SDL_FreeSurface(screen);
    gScreen = nullptr;
    gView = SDLDPYVIEW{};
    dropKeptScreenState();
    dropScaledState();
}

// The display's size as SDL tells it while no mode is set: the desktop's mode. SDL starts its
// video here as the first mode would; a video that cannot start is left to that mode to report.
void learnDisplaySize() {
    gDisplaySize = Size{};
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return;
    if (const SDL_VideoInfo* info = SDL_GetVideoInfo()) {
        if (info->current_w > 0 && info->current_h > 0)
            gDisplaySize = Size{info->current_w, info->current_h};
    }
}

// The full-screen modes SDL lists, as many as fit into modes; sets *any when SDL takes every size.
std::span<const Size> listModes(std::array<Size, 64>& modes, bool* any) {
    *any = false;
    // Without the video SDL has no list, and classic SDL fails asked for one.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetVideoInfo() == nullptr) return {};
    SDL_Rect** listed = SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_HWSURFACE);
    if (listed == reinterpret_cast<SDL_Rect**>(-1)) {
        *any = true;
        return {};
    }
    std::size_t n = 0;
    for (; listed != nullptr && listed[n] != nullptr && n < modes.size(); ++n)
        modes[n] = Size{listed[n]->w, listed[n]->h};
    return std::span<const Size>(modes.data(), n);
}

bool isScale(std::int32_t scale) {
    return scale == SDLDPYScaleLargest || scale == SDLDPYScaleFit ||
           (scale >= 1 && scale <= SDLDPYMaxScale);
}

// Xlib calls this when the connection to the X server is lost; it must not return, and
// Xlib ends the process itself if it does.
int onDisplayConnectionLost(void* /*xDisplay*/) {
    if (gLostHandler != nullptr) gLostHandler();
    return 0;
}

// Puts onDisplayConnectionLost in place of the handler that SDL's X11 driver (or Xlib)
// installed, when a lost handler is set and the driver talks to an X server.
void watchDisplayConnection() {
    if (gLostHandler == nullptr || std::string_view(driverName()) != "x11") return;
    SDLWatchXConnection(&onDisplayConnectionLost);
}
}  // namespace

namespace moire::sdl_internal {

bool isDisplay(const SDLDPY* display) {
    return display != nullptr && display == gDisplay;
}

SDL_Surface* liveScreen() {
    if (gScreen != nullptr && gScreen != SDL_GetVideoSurface()) gScreen = nullptr;
    return gScreen;
}

bool doubleBuffered() {
    return gDoubleBuffer;
}

const SDLDPYVIEW& view() {
    return gView;
}

const char* driverName() {
    static char name[32];
    if (SDL_VideoDriverName(name, sizeof name) == nullptr) name[0] = '\0';
    return name;
}

}  // namespace moire::sdl_internal

void SDLDPYError() {
    if constexpr (kTrace) std::printf("SDLDPY error\n");
}

SDLDPY* SDLDPYCurrent() {
    return gDisplay;
}

SDLDPY* SDLDPYNew() {
    if (gDisplay != nullptr) {
        SDLDPYError();
        return gDisplay;
    }
    gDisplay = static_cast<SDLDPY*>(ALLOCZeroed(1, sizeof(SDLDPY)));
    if (gDisplay == nullptr) {
        SDLDPYError();
        return nullptr;
    }
    // Before the first mode: once a mode is set, SDL tells that mode's size instead.
    learnDisplaySize();
    // A refused first mode is reported by the mode change; the display exists all the same.
    SDLDPYSetMode(gDisplay, kFirstModeSize, kFirstModeSize);
    return gDisplay;
}

void SDLDPYFree(SDLDPY** display) {
    if (display == nullptr || !isDisplay(*display)) {
        SDLDPYError();
        return;
    }
    releaseScreen();
    std::free(gDisplay);
    gDisplay = nullptr;
    *display = nullptr;
}

void SDLDPYSetMode(SDLDPY* display, std::int32_t width, std::int32_t height) {
    SDLDPYSetModeDepth(display, width, height, 0);
}

void SDLDPYSetModeDepth(SDLDPY* display, std::int32_t width, std::int32_t height,
                        std::int32_t depth) {
    // The mode is recorded in the singleton, so without one there is nowhere to record it.
    if (display == nullptr || gDisplay == nullptr || width < 0 || height < 0 || depth < 0) {
        SDLDPYError();
        return;
    }
    releaseScreen();
    gVideoFlags = gWindowed ? kVideoFlags & ~std::uint32_t{SDL_FULLSCREEN} : kVideoFlags;
    gScreen = SDL_SetVideoMode(width, height, depth, gVideoFlags);
    if (gScreen == nullptr) {
        SDLDPYError();
        return;
    }
    SDL_WM_SetCaption(kCaption, kCaption);
    gDisplay->bitsPerPixel = gScreen->format->BitsPerPixel;
    gDisplay->width = width;
    gDisplay->height = height;
    gDoubleBuffer = (gScreen->flags & SDL_DOUBLEBUF) == SDL_DOUBLEBUF;
    watchDisplayConnection();
}

void SDLDPYSetPictureMode(SDLDPY* display, std::int32_t width, std::int32_t height,
                          std::int32_t scale) {
    if (display == nullptr || gDisplay == nullptr || width <= 0 || height <= 0 || !isScale(scale)) {
        SDLDPYError();
        return;
    }
    using namespace moire::sdl_internal;
    std::array<Size, 64> modes;
    ScreenFacts facts;
    facts.display = gDisplaySize;
    facts.workArea = gWindowed ? workArea() : Size{};
    facts.modes = listModes(modes, &facts.anyMode);
    facts.takesListed = takesListedModes();
    facts.smallMode = smallModeShown();
    facts.windowed = gWindowed;
    const Size picture{width, height};
    const Layout layout = LayOut(facts, picture, scale);
    SDLDPYVIEW scaled{};
    if (!(layout.picture == picture) || layout.x != 0 || layout.y != 0)
        scaled = SDLDPYVIEW{true, layout.x, layout.y, layout.picture.w, layout.picture.h};
    if (!SDLDPYSetModeView(display, layout.mode.w, layout.mode.h, 0, scaled) &&
        !(layout.mode == picture))
        SDLDPYSetMode(display, width, height);
}

bool SDLDPYSetModeView(SDLDPY* display, std::int32_t width, std::int32_t height, std::int32_t depth,
                       const SDLDPYVIEW& view) {
    // Arguments that the mode change refuses leave the screen there was.
    const bool refused =
        display == nullptr || gDisplay == nullptr || width < 0 || height < 0 || depth < 0;
    SDLDPYSetModeDepth(display, width, height, depth);
    if (refused || liveScreen() == nullptr) return false;
    gView = view;
    return true;
}

SDLDPYVIEW SDLDPYView() {
    return gView;
}

void SDLDPYDisplaySize(std::int32_t* width, std::int32_t* height) {
    *width = gDisplaySize.w;
    *height = gDisplaySize.h;
}

void SDLDPYSetWindowed(bool windowed) {
    gWindowed = windowed;
}

void SDLDPYSetLostHandler(SDLDPYLostHandler handler) {
    gLostHandler = handler;
    if (liveScreen() != nullptr) watchDisplayConnection();
}

const char* SDLDPYStartVideo() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return "";
    return driverName();
}

void SDLDPYStopVideo() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SDLDPYDriverShowsNothing(const char* driver, bool outputIsTerminal) {
    if (driver == nullptr) return false;
    const std::string_view name = driver;
    if (name == "dummy" || name == "offscreen") return true;
    // Drivers that draw the picture as characters on standard output.
    return !outputIsTerminal && (name == "aalib" || name == "caca");
}

bool SDLDPYHasScreen(const SDLDPY* display) {
    return isDisplay(display) && liveScreen() != nullptr;
}

const char* SDLDPYToASCII(const SDLDPY* display) {
    if (!isDisplay(display)) {
        SDLDPYError();
        return nullptr;
    }
    return "";
}

SDLDPY* SDLDPYFromASCII(const char* text) {
    if (text == nullptr || gDisplay != nullptr) SDLDPYError();
    return nullptr;
}

bool SDLDPYEqual(const SDLDPY* a, const SDLDPY* b) {
    if (!isDisplay(a) || b != a) {
        SDLDPYError();
        return false;
    }
    return true;
}

SDLDPY* SDLDPYCopy(SDLDPY* display) {
    if (!isDisplay(display)) {
        SDLDPYError();
        return nullptr;
    }
    return display;
}
