// SDLKBD: the one keyboard. Drains SDL's event queue and keeps the code of the last key
// pressed in byte 0 of keyBuffer, which the caller reads and may clear.
//
// The key code is the low 8 bits of the SDL key symbol of the most recent key press, or 0
// after any key release; with several key events in one poll the last one decides. SDL's key
// repeat is never switched on, so a held key gives one press.
//
// The record is a singleton, made only while the display (moire/sdl/sdldpy.h) exists: every
// SDLKBDNew after the first returns the same record until SDLKBDFree releases it; the next
// SDLKBDNew then makes a fresh one. The other operations accept any non-null keyboard.
// Every operation writes trace messages on standard output only when the module's trace switch
// is on (off in the shipped build).
#pragma once

#include <cstdint>

struct SDLKBD {
    std::uint8_t* keyBuffer;  // owned, 8 zero-filled bytes; byte 0 is the key code
};

// The keyboard singleton with key code 0, or null when no display exists or an allocation
// fails.
SDLKBD* SDLKBDNew();

// Frees *keyboard with its key buffer and sets *keyboard to null; the next SDLKBDNew makes a
// fresh keyboard when *keyboard was the singleton. A null address changes nothing.
void SDLKBDFree(SDLKBD** keyboard);

// Takes every pending SDL event; key presses and releases set the key code, others are
// dropped. Then, when the poll took SDL's quit event (the window's close request: its close
// button, Alt+F4, the window manager's close) or a press of F4 with Alt held (Alt+F4 that no
// window manager took first), or once SDLKBDRequestQuit has been called, leaves
// Escape's code 27, so that the program ends as its quit key ends it. Does nothing when no
// display exists or the keyboard is null.
void SDLKBDGetKey(SDLKBD* keyboard);

// Asks for the program to end: from now on every SDLKBDGetKey leaves Escape's code. Safe to
// call from a signal handler (it only sets a flag). Lasts until SDLKBDCancelQuit.
void SDLKBDRequestQuit();

// True once SDLKBDRequestQuit has been called, until SDLKBDCancelQuit.
bool SDLKBDQuitRequested();

// Withdraws a quit request, so that a process can start a new run.
void SDLKBDCancelQuit();

// "" for a keyboard, null for a null one. The text is constant: not freed.
const char* SDLKBDToASCII(const SDLKBD* keyboard);

// Always null: no keyboard is made from text.
SDLKBD* SDLKBDFromASCII(const char* text);

// 1 when a and b are the same non-null pointer, else 0.
std::int32_t SDLKBDEqual(const SDLKBD* a, const SDLKBD* b);

// Always null: no copy of the keyboard is made.
SDLKBD* SDLKBDCopy(const SDLKBD* keyboard);
