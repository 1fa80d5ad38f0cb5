// Headless SDL for tests: the dummy video driver, SDL initialised the way the program's entry
// does it (no-parachute flag alone), key events pushed into SDL's queue, screen pixels read
// back as colours.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "moire/img/img.h"
#include "moire/sdl/sdldpy.h"
#include "moire/sdl/sdlkbd.h"
#include "tests/support/system.h"

namespace sdltest {

// SDL up for one test and shut down after it, with no display or keyboard left behind.
class SdlSession {
  public:
    explicit SdlSession(const char* videoDriver = "dummy") {
        SetEnvironment("SDL_VIDEODRIVER", videoDriver);
        ok_ = SDL_Init(SDL_INIT_NOPARACHUTE) == 0;
    }
    ~SdlSession() {
        SDLDPY* display = SDLDPYCurrent();
        if (display != nullptr) SDLDPYFree(&display);
        SDL_Quit();
    }
    SdlSession(const SdlSession&) = delete;
    SdlSession& operator=(const SdlSession&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

// The size of the full-screen mode that shows a 640 × 400 picture on the dummy driver, once a
// display exists: the picture's own where SDL tells no display size (classic SDL's dummy driver),
// else the display's own, which the picture is scaled into (sdl12-compat's dummy driver tells
// SDL 2's 1024 × 768 and lists no 640 × 400).
struct ScreenSize {
    std::int32_t width = 0, height = 0;
};
inline ScreenSize pictureScreenOnDummy() {
    ScreenSize display;
    SDLDPYDisplaySize(&display.width, &display.height);
    if (display.width <= 0 || display.height <= 0) return {640, 400};
    return display;
}

inline SDL_Event keyEvent(std::uint8_t type, SDLKey sym, SDLMod mod = KMOD_NONE) {
    SDL_Event event{};
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

inline void push(SDL_Event event) {
    ASSERT_EQ(SDL_PushEvent(&event), 0) << SDL_GetError();
}

inline void pushDown(SDLKey sym, SDLMod mod = KMOD_NONE) {
    push(keyEvent(SDL_KEYDOWN, sym, mod));
}
inline void pushUp(SDLKey sym) {
    push(keyEvent(SDL_KEYUP, sym));
}

// Number of events waiting in SDL's queue.
inline int pendingEvents() {
    SDL_Event events[64];
    return SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_ALLEVENTS);
}

// The raw value of screen pixel (x, y), whatever the screen's depth.
inline std::uint32_t rawPixel(SDL_Surface* screen, int x, int y) {
    const auto* row = static_cast<const std::uint8_t*>(screen->pixels) + y * screen->pitch;
    switch (screen->format->BytesPerPixel) {
        case 1:
            return row[x];
        case 2:
            return reinterpret_cast<const std::uint16_t*>(row)[x];
        case 4:
            return reinterpret_cast<const std::uint32_t*>(row)[x];
        default: {
            const std::uint8_t* p = row + x * 3;
            return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                   (static_cast<std::uint32_t>(p[2]) << 16);
        }
    }
}

// The raw value an 0x00RRGGBB colour takes on the screen.
inline std::uint32_t screenValue(SDL_Surface* screen, std::uint32_t rgb) {
    return SDL_MapRGB(screen->format, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

inline void fillScreen(SDL_Surface* screen, std::uint32_t rgb) {
    SDL_FillRect(screen, nullptr, screenValue(screen, rgb));
}

inline std::string at(int x, int y) {
    // Formatted in one piece: g++ 12 for Windows sees an impossible copy size in "(" + ....
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d)", x, y);
    return text;
}

}  // namespace sdltest
