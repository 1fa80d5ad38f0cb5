#include "moire/sdl/sdldpy.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "moire/sdl/connection.h"
#include "moire/sdl/web.h"
#include "moire/util/alloc_internal.h"
#include "moire/util/checked.h"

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
// The IMG pixel layout 0x00RRGGBB. The top byte is declared unused, not alpha: shown opaque
// either way, but a surface with alpha would be blended by a direct blit, and sdl12-compat
// converts one to an 8-bit screen with other palette entries than the colours pick.
constexpr std::uint32_t kRedMask = 0x00FF0000u;
constexpr std::uint32_t kGreenMask = 0x0000FF00u;
constexpr std::uint32_t kBlueMask = 0x000000FFu;
#endif

SDLDPY* gDisplay = nullptr;
SDL_Surface* gScreen = nullptr;
std::uint32_t gVideoFlags = 0;
bool gDoubleBuffer = false;
bool gWindowed = false;
SDLDPYLostHandler gLostHandler = nullptr;

// The surface that ShowIMG lays over an image's pixels, kept from one presentation to the next
// while the image's pixel array, shown size and row pitch stay the same: making it anew every
// frame would cost the allocations, and SDL's blit set-up, of every frame.
struct Overlay {
    SDL_Surface* surface = nullptr;
    const void* pixels = nullptr;
    std::int32_t w = 0, h = 0, pitch = 0;
};
Overlay gOverlay;

void dropOverlay() {
    if (gOverlay.surface != nullptr) SDL_FreeSurface(gOverlay.surface);
    gOverlay = Overlay{};
}

// The video driver's name, or "" before the video is up. Held until the next call.
const char* driverName() {
    static char name[32];
    if (SDL_VideoDriverName(name, sizeof name) == nullptr) name[0] = '\0';
    return name;
}

#if !defined(__EMSCRIPTEN__)
// sdl12-compat, SDL 1.2's API over SDL2, reports 1.2.50 or later; classic SDL 1.2 ends at 1.2.15.
bool overSdl2() {
    const SDL_version* linked = SDL_Linked_Version();
    return linked != nullptr && linked->major == 1 && linked->minor == 2 && linked->patch >= 50;
}

// Whether SDL_Flip and SDL_UpdateRect take the picture from the screen surface's pixel memory,
// so that memory lent to the surface reaches the screen. Not so on sdl12-compat (the picture
// comes from SDL2's own surface behind it) nor on classic SDL's X11 driver (from its X image).
bool presentsFromSurfaceMemory() {
    return !overSdl2() && std::string_view(driverName()) != "x11";
}
#else
bool presentsFromSurfaceMemory() {
    return true;
}
#endif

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
    dropOverlay();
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
    const auto count = moire::CheckedCount(image->width, image->height, sizeof(std::uint32_t));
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
    gDisplay = static_cast<SDLDPY*>(ALLOCZeroed(1, sizeof(SDLDPY)));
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

void SDLDPYSetWindowed(bool windowed) {
    gWindowed = windowed;
}

void SDLDPYSetLostHandler(SDLDPYLostHandler handler) {
    gLostHandler = handler;
    if (liveScreen() != nullptr) watchDisplayConnection();
}

bool SDLDPYSwapLends() {
    return presentsFromSurfaceMemory();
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

namespace {
// The checks of both ShowIMG forms. The surface laid over the image takes the image's rows,
// image width × 4 bytes apart, and SDL holds a row pitch in 16 bits: a wider row cannot be
// described to it.
bool showable(const SDLDPY* display, const IMG* image) {
    return isDisplay(display) && hasPixels(image) && liveScreen() != nullptr &&
           static_cast<std::int64_t>(image->width) * 4 <= UINT16_MAX;
}
}  // namespace

#if !defined(__EMSCRIPTEN__)
namespace {
// How ShowIMG writes the image's rows into the screen itself, where it can do better than SDL's
// blit: a 32-bit screen in the image's layout takes the rows as they are (SDL's copy blit
// moves 8 bytes at a time with non-temporal stores, several times slower than memcpy); a 16-bit
// screen takes each channel cut to its bits as SDL's blit cuts them (its converter goes one
// pixel at a time). Any other screen is left to SDL.
enum class Rows { Sdl, Copy, Pack16 };

Rows rowsFor(const SDL_PixelFormat* format) {
    if (format->Amask != 0) return Rows::Sdl;
    if (format->BytesPerPixel == 4 && format->Rmask == kRedMask && format->Gmask == kGreenMask &&
        format->Bmask == kBlueMask)
        return Rows::Copy;
    if (format->BytesPerPixel == 2 && format->Rmask != 0 && format->Gmask != 0 &&
        format->Bmask != 0)
        return Rows::Pack16;
    return Rows::Sdl;
}

// One row of 0x00RRGGBB pixels into a 16-bit screen row: each channel's top bits at its place.
// Inlined into a plain and an AVX2 form below (SSE2 has no unsigned pack from 32 to 16 bits).
[[gnu::always_inline]] inline void packRow16Body(std::uint16_t* to, const std::uint32_t* from,
                                                 std::int32_t w, const SDL_PixelFormat& format) {
    const unsigned rLoss = format.Rloss, gLoss = format.Gloss, bLoss = format.Bloss;
    const unsigned rShift = format.Rshift, gShift = format.Gshift, bShift = format.Bshift;
    const auto pack = [&](std::uint32_t p) {
        return static_cast<std::uint16_t>((((p >> 16) & 0xFFu) >> rLoss) << rShift |
                                          (((p >> 8) & 0xFFu) >> gLoss) << gShift |
                                          ((p & 0xFFu) >> bLoss) << bShift);
    };
    std::int32_t x = 0;
    // Blocks of a fixed length, which the compiler turns into vector code.
    constexpr std::int32_t kBlock = 16;
    for (; x + kBlock <= w; x += kBlock)
        for (std::int32_t k = 0; k < kBlock; ++k) to[x + k] = pack(from[x + k]);
    for (; x < w; ++x) to[x] = pack(from[x]);
}

using PackRow16 = void (*)(std::uint16_t*, const std::uint32_t*, std::int32_t,
                           const SDL_PixelFormat&);

void packRow16Plain(std::uint16_t* to, const std::uint32_t* from, std::int32_t w,
                    const SDL_PixelFormat& format) {
    packRow16Body(to, from, w, format);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void packRow16Avx2(std::uint16_t* to, const std::uint32_t* from,
                                           std::int32_t w, const SDL_PixelFormat& format) {
    packRow16Body(to, from, w, format);
}
#endif

// The form this processor runs best, chosen at the first call. (Chosen here rather than by the
// loader, which only some systems can do.)
void packRow16(std::uint16_t* to, const std::uint32_t* from, std::int32_t w,
               const SDL_PixelFormat& format) {
    static const PackRow16 chosen = [] {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return PackRow16{&packRow16Avx2};
#endif
        return PackRow16{&packRow16Plain};
    }();
    chosen(to, from, w, format);
}

// Writes the top-left w × h pixels of image into the screen row by row, the way rows says.
// False when the screen cannot be locked.
bool writeRows(SDL_Surface* screen, const IMG* image, std::int32_t w, std::int32_t h, Rows rows) {
    w = std::min(w, screen->w);
    h = std::min(h, screen->h);
    if (w <= 0 || h <= 0) return true;
    if (SDL_LockSurface(screen) < 0) return false;
    auto* to = static_cast<std::uint8_t*>(screen->pixels);
    const std::uint32_t* from = image->pixels;
    for (std::int32_t y = 0; y < h; ++y) {
        if (rows == Rows::Copy) {
            std::memcpy(to, from, static_cast<std::size_t>(w) * sizeof(std::uint32_t));
        } else {
            packRow16(reinterpret_cast<std::uint16_t*>(to), from, w, *screen->format);
        }
        to += screen->pitch;
        from += image->width;
    }
    SDL_UnlockSurface(screen);
    return true;
}
}  // namespace

#endif

void SDLDPYShowIMG(SDLDPY* display, const IMG* image) {
    if (!showable(display, image)) {
        SDLDPYError();
        return;
    }
    const std::int32_t w = std::min(image->width, display->width);
    const std::int32_t h = std::min(image->height, display->height);
#if defined(__EMSCRIPTEN__)
    // The browser's SDL has no SDL_DisplayFormat and never sees pixels laid under a surface;
    // its screen shows what is written into its memory while locked (moire/sdl/web.h).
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
    if (const Rows rows = rowsFor(gScreen->format); rows != Rows::Sdl) {
        if (!writeRows(gScreen, image, w, h, rows)) {
            SDLDPYError();
            return;
        }
        present();
        return;
    }
    const std::int32_t pitch = image->width * 4;
    if (gOverlay.surface == nullptr || gOverlay.pixels != image->pixels || gOverlay.w != w ||
        gOverlay.h != h || gOverlay.pitch != pitch) {
        dropOverlay();
        // Opaque pixels blit straight into the screen's format: one copy when that format is
        // the image's own.
        gOverlay.surface = SDL_CreateRGBSurfaceFrom(image->pixels, w, h, 32, pitch, kRedMask,
                                                    kGreenMask, kBlueMask, 0);
        if (gOverlay.surface == nullptr) {
            SDLDPYError();
            return;
        }
        gOverlay.pixels = image->pixels;
        gOverlay.w = w;
        gOverlay.h = h;
        gOverlay.pitch = pitch;
    }
    SDL_UpperBlit(gOverlay.surface, nullptr, gScreen, nullptr);
    present();
#endif
}

void SDLDPYShowIMGConverted(SDLDPY* display, const IMG* image) {
#if defined(__EMSCRIPTEN__)
    // No SDL_DisplayFormat in the browser: its one way to show an image is the one above.
    SDLDPYShowIMG(display, image);
#else
    if (!showable(display, image)) {
        SDLDPYError();
        return;
    }
    const std::int32_t w = std::min(image->width, display->width);
    const std::int32_t h = std::min(image->height, display->height);
    SDL_Surface* overlay = SDL_CreateRGBSurfaceFrom(image->pixels, w, h, 32, image->width * 4,
                                                    kRedMask, kGreenMask, kBlueMask, 0);
    if (overlay == nullptr) {
        SDLDPYError();
        return;
    }
    SDL_Surface* converted = SDL_DisplayFormat(overlay);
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
    if (!presentsFromSurfaceMemory()) {
        SDLDPYCopyIMG(display, image);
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
