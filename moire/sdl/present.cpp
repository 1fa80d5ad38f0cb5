// The display's presentations (moire/sdl/sdldpy.h) and the step that puts a picture on the
// screen, scaled into the view where the mode asks for it. How an unscaled picture is written
// onto the screen is the platform's (sdl_internal.h).
#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "moire/img/geometry.h"
#include "moire/sdl/present_internal.h"
#include "moire/sdl/sdl_internal.h"
#include "moire/sdl/sdldpy.h"
#include "moire/util/alloc_internal.h"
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

// What the scaled presentation keeps from one frame to the next, made at the first frame of a
// mode and an image size: nothing is allocated for the frames after it.
struct Scaled {
    IMGSCALEPLAN* plan = nullptr;   // from the image's size to the view's
    std::uint32_t* row = nullptr;   // one scaled row, for rows that are packed or clipped
    SDL_Surface* canvas = nullptr;  // the scaled picture, for a screen that SDL converts into
    int clearFrames = 0;            // frames still to blacken the screen around the view
};
Scaled gScaled;

// The part of the view that lies on the screen, from the view's top-left corner.
struct Visible {
    std::int32_t w, h;
};
Visible visibleOf(const SDL_Surface* screen, const SDLDPYVIEW& v) {
    return {std::clamp(std::min(v.width, screen->w - v.x), 0, v.width),
            std::clamp(std::min(v.height, screen->h - v.y), 0, v.height)};
}

// Makes what the scaled presentation of image needs (when the last frame's does not fit);
// false when it cannot be made.
bool prepareScaled(const IMG* image, const SDLDPYVIEW& v, Rows rows) {
    const IMGSCALEPLAN* plan = gScaled.plan;
    if (plan != nullptr && plan->sourceWidth == image->width &&
        plan->sourceHeight == image->height && plan->width == v.width && plan->height == v.height)
        return true;
    dropScaledState();
    gScaled.plan = IMGScalePlanNewSized(image->width, image->height, v.width, v.height);
    gScaled.row = static_cast<std::uint32_t*>(
        ALLOCZeroed(static_cast<std::size_t>(std::max(v.width, 1)), sizeof(std::uint32_t)));
    if (rows == Rows::sdl) {
        gScaled.canvas = SDL_CreateRGBSurface(SDL_SWSURFACE, v.width, v.height, 32, kRedMask,
                                              kGreenMask, kBlueMask, 0);
    }
    if (gScaled.plan == nullptr || gScaled.row == nullptr ||
        (rows == Rows::sdl && gScaled.canvas == nullptr)) {
        dropScaledState();
        return false;
    }
    gScaled.clearFrames = doubleBuffered() ? 2 : 1;
    return true;
}

// Writes the image's rows scaled by the plan into h rows of w pixels (w and h at most the
// plan's) at to, pitch bytes apart: each distinct row scaled once, its repeats copied from the
// row above. rows is Rows::copy or Rows::pack16.
void writeScaledRows(std::uint8_t* to, std::int32_t pitch, const IMG* image, std::int32_t w,
                     std::int32_t h, Rows rows, const SDL_PixelFormat& format) {
    const IMGSCALEPLAN* plan = gScaled.plan;
    const std::size_t rowBytes =
        static_cast<std::size_t>(w) * (rows == Rows::copy ? sizeof(std::uint32_t) : 2);
    for (std::int32_t j = 0; j < h; ++j, to += pitch) {
        if (j > 0 && plan->rows != nullptr && plan->rows[j] == plan->rows[j - 1]) {
            std::memcpy(to, to - pitch, rowBytes);
            continue;
        }
        const std::uint32_t* from =
            plan->rows == nullptr ? nullptr
                                  : image->pixels + static_cast<std::size_t>(plan->rows[j]) *
                                                        static_cast<std::size_t>(image->width);
        if (rows == Rows::copy && w == plan->width) {
            IMGScalePlanRowFrom(plan, from, reinterpret_cast<std::uint32_t*>(to));
            continue;
        }
        IMGScalePlanRowFrom(plan, from, gScaled.row);
        if (rows == Rows::copy) {
            std::memcpy(to, gScaled.row, rowBytes);
        } else {
            packRow16(reinterpret_cast<std::uint16_t*>(to), gScaled.row, w, format);
        }
    }
}

// Blackens the screen around the view.
void clearAround(SDL_Surface* screen, const SDLDPYVIEW& v, Visible shown) {
    const Uint32 black = SDL_MapRGB(screen->format, 0, 0, 0);
    const std::int32_t right = v.x + shown.w, bottom = v.y + shown.h;
    SDL_Rect around[] = {
        {0, 0, static_cast<Uint16>(screen->w), static_cast<Uint16>(std::max(v.y, 0))},
        {0, static_cast<Sint16>(bottom), static_cast<Uint16>(screen->w),
         static_cast<Uint16>(std::max(screen->h - bottom, 0))},
        {0, static_cast<Sint16>(v.y), static_cast<Uint16>(std::max(v.x, 0)),
         static_cast<Uint16>(shown.h)},
        {static_cast<Sint16>(right), static_cast<Sint16>(v.y),
         static_cast<Uint16>(std::max(screen->w - right, 0)), static_cast<Uint16>(shown.h)},
    };
    for (SDL_Rect& r : around)
        if (r.w > 0 && r.h > 0) SDL_FillRect(screen, &r, black);
}

// The scaled presentation: the image stretched into the view, black around it, presented.
bool showScaled(SDL_Surface* screen, const IMG* image) {
    const SDLDPYVIEW& v = view();
    const Rows rows = rowsFor(*screen->format);
    if (!prepareScaled(image, v, rows)) return false;
    const Visible shown = visibleOf(screen, v);
    const bool clearing = gScaled.clearFrames > 0;
    if (clearing) {
        clearAround(screen, v, shown);
        --gScaled.clearFrames;
    }
    if (rows == Rows::sdl) {
        // Scaled in the image's layout, then converted by SDL's blit.
        SDL_Surface* canvas = gScaled.canvas;
        writeScaledRows(static_cast<std::uint8_t*>(canvas->pixels), canvas->pitch, image, v.width,
                        v.height, Rows::copy, *canvas->format);
        SDL_Rect part{0, 0, static_cast<Uint16>(shown.w), static_cast<Uint16>(shown.h)};
        SDL_Rect to{static_cast<Sint16>(v.x), static_cast<Sint16>(v.y), 0, 0};
        if (shown.w > 0 && shown.h > 0) SDL_UpperBlit(canvas, &part, screen, &to);
    } else if (shown.w > 0 && shown.h > 0) {
        if (SDL_LockSurface(screen) < 0) return false;
        auto* to = static_cast<std::uint8_t*>(screen->pixels) +
                   static_cast<std::ptrdiff_t>(v.y) * screen->pitch +
                   static_cast<std::ptrdiff_t>(v.x) * screen->format->BytesPerPixel;
        writeScaledRows(to, screen->pitch, image, shown.w, shown.h, rows, *screen->format);
        SDL_UnlockSurface(screen);
    }
    // After the frame that blackened the rest, only the view changes.
    if (clearing || doubleBuffered()) {
        present(screen);
    } else if (shown.w > 0 && shown.h > 0) {
        SDL_UpdateRect(screen, v.x, v.y, static_cast<Uint32>(shown.w),
                       static_cast<Uint32>(shown.h));
    }
    return true;
}

// The scaled picture made the plain way: the screen blackened, the image scaled whole by
// IMGScale and shown as the unscaled reference shows an image, at the view's place. (Placed in
// a screen-sized image instead, an 8-bit screen would dither it from other source positions.)
bool showScaledPlain(SDL_Surface* screen, const IMG* image) {
    const SDLDPYVIEW& v = view();
    IMG* scaled = IMGScale(image, v.width, v.height);
    if (scaled == nullptr) return false;
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    const bool shown =
        showConvertedOnScreen(screen, scaled, scaled->width, scaled->height, v.x, v.y);
    IMGFree(&scaled);
    if (shown) present(screen);
    return shown;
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
using ShowScaled = bool (*)(SDL_Surface*, const IMG*);

// Both ShowIMG forms: the top-left part of the image that fits the mode, written as show
// writes it, then presented. The surface laid over the image takes the image's rows, image
// width × 4 bytes apart, and SDL holds a row pitch in 16 bits: a wider row cannot be described
// to it.
void showFitting(SDLDPY* display, const IMG* image, ShowOnScreen show, ShowScaled scaled) {
    SDL_Surface* screen = isDisplay(display) && hasPixels(image) ? liveScreen() : nullptr;
    if (screen == nullptr || static_cast<std::int64_t>(image->width) * 4 > UINT16_MAX) {
        SDLDPYError();
        return;
    }
    if (view().scaled) {
        if (!scaled(screen, image)) SDLDPYError();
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

// The screen lent by SDLDPYLendPicture, until SDLDPYPresentPicture.
SDL_Surface* gLent = nullptr;
}  // namespace

namespace moire::sdl_internal {

void dropScaledState() {
    IMGScalePlanFree(&gScaled.plan);
    std::free(gScaled.row);
    if (gScaled.canvas != nullptr) SDL_FreeSurface(gScaled.canvas);
    gScaled = Scaled{};
}

}  // namespace moire::sdl_internal

void SDLDPYShowIMG(SDLDPY* display, const IMG* image) {
    showFitting(display, image, &showOnScreen, &showScaled);
}

void SDLDPYShowIMGConverted(SDLDPY* display, const IMG* image) {
    showFitting(
        display, image,
        [](SDL_Surface* screen, const IMG* image, std::int32_t w, std::int32_t h) {
            return showConvertedOnScreen(screen, image, w, h);
        },
        &showScaledPlain);
}

bool SDLDPYLendPicture(SDLDPY* display, std::int32_t width, std::int32_t height, IMG* picture) {
    SDL_Surface* screen = isDisplay(display) && picture != nullptr ? liveScreen() : nullptr;
    if (screen == nullptr || gLent != nullptr || view().scaled || width <= 0 || height <= 0 ||
        screen->w < width || screen->h < height ||
        static_cast<std::int64_t>(screen->pitch) != std::int64_t{width} * 4 ||
        rowsFor(*screen->format) != Rows::copy)
        return false;
    if (SDL_LockSurface(screen) < 0) return false;
    if (screen->pixels == nullptr) {
        SDL_UnlockSurface(screen);
        return false;
    }
    gLent = screen;
    picture->width = width;
    picture->height = height;
    picture->pixels = static_cast<std::uint32_t*>(screen->pixels);
    return true;
}

void SDLDPYPresentPicture(SDLDPY* display) {
    SDL_Surface* screen = gLent;
    gLent = nullptr;
    if (!isDisplay(display) || screen == nullptr) {
        SDLDPYError();
        return;
    }
    // A screen that went while lent (a new mode, the video shut down) is SDL's no more.
    if (screen != liveScreen()) return;
    SDL_UnlockSurface(screen);
    present(screen);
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
