// The display's three presentations (moire/sdl/sdldpy.h) and the step that puts a picture on
// the screen. How a picture is written onto the screen is the platform's (sdl_internal.h).
#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "moire/sdl/present_internal.h"
#include "moire/sdl/sdl_internal.h"
#include "moire/sdl/sdldpy.h"
#include "moire/util/checked.h"

namespace {
using namespace moire::sdl_internal;

void present(SDL_Surface* screen) {
    if (doubleBuffered()) {
        SDL_Flip(screen);
    } else {
        SDL_UpdateRect(screen, 0, 0, 0, 0);
    }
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
    const auto count = moire::CheckedCount(image->width, image->height, sizeof(std::uint32_t));
    if (!count) return false;
    const std::size_t imageBytes = static_cast<std::size_t>(*count) * sizeof(std::uint32_t);
    const std::size_t screenBytes =
        static_cast<std::size_t>(screen->pitch) * static_cast<std::size_t>(std::max(screen->h, 0));
    return fit == Fit::Within ? screenBytes <= imageBytes : screenBytes >= imageBytes;
}

using ShowOnScreen = bool (*)(SDL_Surface*, const IMG*, std::int32_t, std::int32_t);

// Both ShowIMG forms: the top-left part of the image that fits the mode, written as show
// writes it, then presented. The surface laid over the image takes the image's rows, image
// width × 4 bytes apart, and SDL holds a row pitch in 16 bits: a wider row cannot be described
// to it.
void showFitting(SDLDPY* display, const IMG* image, ShowOnScreen show) {
    SDL_Surface* screen = isDisplay(display) && hasPixels(image) ? liveScreen() : nullptr;
    if (screen == nullptr || static_cast<std::int64_t>(image->width) * 4 > UINT16_MAX) {
        SDLDPYError();
        return;
    }
    const std::int32_t w = std::min(image->width, display->width);
    const std::int32_t h = std::min(image->height, display->height);
    if (!show(screen, image, w, h)) {
        SDLDPYError();
        return;
    }
    present(screen);
}
}  // namespace

void SDLDPYShowIMG(SDLDPY* display, const IMG* image) {
    showFitting(display, image, &showOnScreen);
}

void SDLDPYShowIMGConverted(SDLDPY* display, const IMG* image) {
    showFitting(display, image, &showConvertedOnScreen);
}

void SDLDPYSwapIMG(SDLDPY* display, IMG* image) {
    if (!fitsRawScreen(display, image, Fit::Within)) {
        SDLDPYError();
        return;
    }
    if (!SDLDPYSwapLends()) {
        SDLDPYCopyIMG(display, image);
        return;
    }
    SDL_Surface* screen = liveScreen();
    if (SDL_LockSurface(screen) < 0) {
        SDLDPYError();
        return;
    }
    void* ownPixels = screen->pixels;
    screen->pixels = image->pixels;
    present(screen);
    screen->pixels = ownPixels;
    SDL_UnlockSurface(screen);
}

void SDLDPYCopyIMG(SDLDPY* display, const IMG* image) {
    if (!fitsRawScreen(display, image, Fit::Holds)) {
        SDLDPYError();
        return;
    }
    SDL_Surface* screen = liveScreen();
    if (SDL_LockSurface(screen) < 0) {
        SDLDPYError();
        return;
    }
    if (screen->pixels != nullptr) {
        const std::size_t count =
            static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
        std::memcpy(screen->pixels, image->pixels, count * sizeof(std::uint32_t));
    }
    SDL_UnlockSurface(screen);
    present(screen);
}
