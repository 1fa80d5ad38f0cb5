#include "sdl/sdldpy.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sdl/web.h"
#include "util/checked.h"

// The trace switch is fixed when the system is built; the shipped build leaves it off.
#ifndef MOIRE_SDLDPY_TRACE
#define MOIRE_SDLDPY_TRACE 0
#endif

static_assert(sizeof(bool) == 1, "SDLDPYEqual's truth value is one byte");

namespace {
constexpr bool kTrace = MOIRE_SDLDPY_TRACE != 0;

constexpr std::uint32_t kVideoFlags = SDL_FULLSCREEN | SDL_ANYFORMAT | SDL_HWSURFACE;
#if !defined(__EMSCRIPTEN__)  // the browser's SDL numbers its flags as SDL 2's compatibility layer
static_assert(kVideoFlags == 0x90000001u);
static_assert(SDL_DOUBLEBUF == 0x40000000u);
#endif

constexpr const char* kCaption = "ORVA4018";
constexpr std::int32_t kFirstModeSize = 256;

#if !defined(__EMSCRIPTEN__)  // the browser's presentation converts by the screen's masks
// The IMG pixel layout 0x00RRGGBB; the top byte is declared as alpha.
constexpr std::uint32_t kRedMask = 0x00FF0000u;
constexpr std::uint32_t kGreenMask = 0x0000FF00u;
constexpr std::uint32_t kBlueMask = 0x000000FFu;
constexpr std::uint32_t kAlphaMask = 0xFF000000u;
#endif

SDLDPY* gDisplay = nullptr;
SDL_Surface* gScreen = nullptr;
std::uint32_t gVideoFlags = 0;
bool gDoubleBuffer = false;

// The held screen surface, or null. A surface that is no longer SDL's video surface (the
// video was shut down under the display) has been freed by SDL, so it is dropped, not used.
SDL_Surface* liveScreen() {
    if (gScreen != nullptr && gScreen != SDL_GetVideoSurface()) gScreen = nullptr;
    return gScreen;
}

// SDL ignores SDL_FreeSurface on its video surface, so this frees nothing while the surface is
// SDL's; one that no longer is must not reach SDL_FreeSurface at all.
void releaseScreen() {
    if (SDL_Surface* screen = liveScreen()) SDL_FreeSurface(screen);
    gScreen = nullptr;
}

void present() {
    if (gDoubleBuffer) {
        SDL_Flip(gScreen);
    } else {
        SDL_UpdateRect(gScreen, 0, 0, 0, 0);
    }
}

bool isDisplay(const SDLDPY* display) {
    return display != nullptr && display == gDisplay;
}

bool hasPixels(const IMG* image) {
    return image != nullptr && image->pixels != nullptr && image->width >= 0 && image->height >= 0;
}

// The screen's memory, pitch × h bytes, measured against the image's pixel array.
enum class Fit { Within, Holds };

// The checks shared by the two raw presentations: the image has the mode's size, and the
// screen's memory fits the way it is used: SwapIMG lends the image's array as the screen's
// memory, so the screen's rows must lie Within it; CopyIMG fills the screen's memory from the
// array, so that memory must hold it whole.
bool fitsRawScreen(const SDLDPY* display, const IMG* image, Fit fit) {
    if (!isDisplay(display) || !hasPixels(image)) return false;
    if (image->width != display->width || image->height != display->height) return false;
    const SDL_Surface* screen = liveScreen();
    if (screen == nullptr) return false;
    const auto count = CheckedCount(image->width, image->height, sizeof(std::uint32_t));
    if (!count) return false;
    const std::size_t imageBytes = static_cast<std::size_t>(*count) * sizeof(std::uint32_t);
    const std::size_t screenBytes =
        static_cast<std::size_t>(screen->pitch) * static_cast<std::size_t>(std::max(screen->h, 0));
    return fit == Fit::Within ? screenBytes <= imageBytes : screenBytes >= imageBytes;
}
}  // namespace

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
    gDisplay = static_cast<SDLDPY*>(std::calloc(1, sizeof(SDLDPY)));
    if (gDisplay == nullptr) {
        SDLDPYError();
        return nullptr;
    }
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
    gVideoFlags = kVideoFlags;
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
}

bool SDLDPYHasScreen(const SDLDPY* display) {
    return isDisplay(display) && liveScreen() != nullptr;
}

void SDLDPYShowIMG(SDLDPY* display, const IMG* image) {
    if (!isDisplay(display) || !hasPixels(image) || liveScreen() == nullptr) {
        SDLDPYError();
        return;
    }
    // The surface laid over the image takes the image's rows, image width × 4 bytes apart, and
    // SDL holds a row pitch in 16 bits: a wider row cannot be described to it.
    const std::int64_t pitch = static_cast<std::int64_t>(image->width) * 4;
    if (pitch > UINT16_MAX) {
        SDLDPYError();
        return;
    }
    const std::int32_t w = std::min(image->width, display->width);
    const std::int32_t h = std::min(image->height, display->height);
#if defined(__EMSCRIPTEN__)
    // The browser's SDL has no SDL_DisplayFormat and never sees pixels laid under a surface;
    // its screen shows what is written into its memory while locked (sdl/web.h).
    if (SDL_LockSurface(gScreen) < 0) {
        SDLDPYError();
        return;
    }
    const bool written = SDLWEBWriteIMG(gScreen, image, w, h);
    SDL_UnlockSurface(gScreen);
    if (!written) {
        SDLDPYError();
        return;
    }
    present();
#else
    SDL_Surface* overlay =
        SDL_CreateRGBSurface(gVideoFlags, w, h, 32, kRedMask, kGreenMask, kBlueMask, kAlphaMask);
    if (overlay == nullptr) {
        SDLDPYError();
        return;
    }
    void* ownPixels = overlay->pixels;
    const Uint16 ownPitch = overlay->pitch;
    overlay->pixels = image->pixels;
    overlay->pitch = static_cast<Uint16>(pitch);
    SDL_Surface* converted = SDL_DisplayFormat(overlay);
    overlay->pixels = ownPixels;
    overlay->pitch = ownPitch;
    SDL_FreeSurface(overlay);
    if (converted == nullptr) {
        SDLDPYError();
        return;
    }
    SDL_UpperBlit(converted, nullptr, gScreen, nullptr);
    SDL_FreeSurface(converted);
    present();
#endif
}

void SDLDPYSwapIMG(SDLDPY* display, IMG* image) {
    if (!fitsRawScreen(display, image, Fit::Within)) {
        SDLDPYError();
        return;
    }
    if (SDL_LockSurface(gScreen) < 0) {
        SDLDPYError();
        return;
    }
    void* ownPixels = gScreen->pixels;
    gScreen->pixels = image->pixels;
    present();
    gScreen->pixels = ownPixels;
    SDL_UnlockSurface(gScreen);
}

void SDLDPYCopyIMG(SDLDPY* display, const IMG* image) {
    if (!fitsRawScreen(display, image, Fit::Holds)) {
        SDLDPYError();
        return;
    }
    if (SDL_LockSurface(gScreen) < 0) {
        SDLDPYError();
        return;
    }
    if (gScreen->pixels != nullptr) {
        const std::size_t count =
            static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
        std::memcpy(gScreen->pixels, image->pixels, count * sizeof(std::uint32_t));
    }
    SDL_UnlockSurface(gScreen);
    present();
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
