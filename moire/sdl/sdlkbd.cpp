#include "moire/sdl/sdlkbd.h"

#include <SDL.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "moire/sdl/sdl_internal.h"
#include "moire/sdl/sdldpy.h"
#include "moire/util/alloc_internal.h"

// The trace switch is fixed when the system is built; the shipped build leaves it off.
#ifndef MOIRE_SDLKBD_TRACE
#define MOIRE_SDLKBD_TRACE 0
#endif

namespace {
constexpr bool kTrace = MOIRE_SDLKBD_TRACE != 0;
constexpr std::size_t kKeyBufferSize = 8;

SDLKBD* gKeyboard = nullptr;

// Written from signal handlers, read by the frame loop's keyboard poll.
volatile std::sig_atomic_t gQuitRequested = 0;
constexpr std::uint8_t kEscapeCode = 27;

void trace(const char* message) {
    if constexpr (kTrace) std::printf("%s", message);
}

// Writes an operation's entry trace when made and its exit trace when the operation returns,
// whichever way it returns, so every error message comes before the exit trace.
class Traced {
  public:
    Traced(const char* entry, const char* exit) : exit_(exit) { trace(entry); }
    ~Traced() { trace(exit_); }
    Traced(const Traced&) = delete;
    Traced& operator=(const Traced&) = delete;

  private:
    const char* exit_;
};

constexpr const char* kVoidParameter = "ERR void parameter\n";
}  // namespace

SDLKBD* SDLKBDNew() {
    Traced traced("SDLKBDNew_\n", "_SDLKBDNew\n");
    // Checked on every call, so even an existing keyboard is withheld while there is no display.
    if (SDLDPYCurrent() == nullptr) {
        trace("ERR SDL not init'ed\n");
        return nullptr;
    }
    if (gKeyboard == nullptr) {
        auto* keyboard = static_cast<SDLKBD*>(ALLOCZeroed(1, sizeof(SDLKBD)));
        if (keyboard == nullptr) return nullptr;
        keyboard->keyBuffer = static_cast<std::uint8_t*>(ALLOCZeroed(kKeyBufferSize, 1));
        // The record is not yet in gKeyboard, so dropping it here leaves no half-built singleton
        // and the next call starts over.
        if (keyboard->keyBuffer == nullptr) {
            std::free(keyboard);
            return nullptr;
        }
        gKeyboard = keyboard;
    }
    return gKeyboard;
}

void SDLKBDFree(SDLKBD** keyboard) {
    Traced traced("SDLKBDFree_\n", "_SDLKBDFree\n");
    if (keyboard == nullptr) {
        trace(kVoidParameter);
        return;
    }
    if (*keyboard != nullptr) {
        // Once released, the singleton must never be handed out again.
        if (*keyboard == gKeyboard) gKeyboard = nullptr;
        std::free((*keyboard)->keyBuffer);
        std::free(*keyboard);
    }
    *keyboard = nullptr;
}

void SDLKBDGetKey(SDLKBD* keyboard) {
    Traced traced("SDLKBDGetKey_\n", "_SDLKBDGetKey\n");
    if (SDLDPYCurrent() == nullptr) {
        trace("ERR no display\n");
        return;
    }
    if (keyboard == nullptr) {
        trace(kVoidParameter);
        return;
    }
    // A close request (the window's close button, Alt+F4, the window manager's close) ends the
    // program as its quit key does: a program that a desktop cannot close counts as hung there.
    bool closeRequested = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_KEYDOWN: {
                const SDLKey sym = moire::sdl_internal::desktopKey(event.key.keysym.sym);
                // Alt+F4 is the desktop's close request; where no window manager takes it
                // first (SDL's full-screen windows on Windows keep the system keys), it comes
                // here as keys.
                if (sym == SDLK_F4 && (event.key.keysym.mod & KMOD_ALT) != 0) closeRequested = true;
                keyboard->keyBuffer[0] = static_cast<std::uint8_t>(sym & 0xFF);
                if constexpr (kTrace) {
                    std::printf("keyName=%s\n", SDL_GetKeyName(sym));
                    std::printf("keySym=%c\n", static_cast<int>(sym));
                }
                break;
            }
            case SDL_KEYUP:
                keyboard->keyBuffer[0] = 0;
                break;
            case SDL_QUIT:
                closeRequested = true;
                break;
            default:
                break;
        }
    }
    if (closeRequested || gQuitRequested != 0) keyboard->keyBuffer[0] = kEscapeCode;
}

void SDLKBDRequestQuit() {
    gQuitRequested = 1;
}

bool SDLKBDQuitRequested() {
    return gQuitRequested != 0;
}

void SDLKBDCancelQuit() {
    gQuitRequested = 0;
}

const char* SDLKBDToASCII(const SDLKBD* keyboard) {
    Traced traced("SDLKBDToASCII_\n", "_SDLKBDToASCII\n");
    if (keyboard == nullptr) {
        trace(kVoidParameter);
        return nullptr;
    }
    return "";
}

SDLKBD* SDLKBDFromASCII(const char* text) {
    Traced traced("SDLKBDFromASCII_\n", "_SDLKBDFromASCII\n");
    if (text == nullptr) trace(kVoidParameter);
    return nullptr;
}

std::int32_t SDLKBDEqual(const SDLKBD* a, const SDLKBD* b) {
    Traced traced("SDLKBDEqual_\n", "_SDLKBDEqual\n");
    if (a == nullptr || b == nullptr) {
        trace(kVoidParameter);
        return 0;
    }
    return a == b ? 1 : 0;
}

SDLKBD* SDLKBDCopy(const SDLKBD* keyboard) {
    Traced traced("SDLKBDCopy_\n", "_SDLKBDCopy\n");
    if (keyboard == nullptr) trace(kVoidParameter);
    return nullptr;
}
