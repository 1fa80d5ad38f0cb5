// The demo's spine: set-up, the frame loop with its quit and pass protocol, the per-frame
// presentation and key dispatch, and tear-down.
//
// Quit flag: 0 keeps running; Escape, "Q" or "q" (and the window's close request, which the
// keyboard reads as Escape) set it to 1 and the program ends after the frame; space sets it to 2,
// which ends only the current pass of the frame loop: a new pass starts at once with nothing reset.
// Every other key code does nothing.
//
// All state (display, keyboard, frame image, quit flag, and the scene's objects) is private to
// the module.
#pragma once

#include <cstdint>

// The program's main, run once SDL is initialised with no subsystem started: set-up, passes
// of the frame loop until a quit key, tear-down. Returns the exit status: 0, or 1 after one
// line on standard error when set-up stops (see DemoInit). The
// executable (moire/demo/entry.cpp) initialises SDL and calls it; tests call it directly.
int DemoMain(int argc, char** argv);

// Makes, in order (as DemoSetOptions last asked: full screen or a window, the scale, paced or
// not, the palette): the display, the keyboard, the mode that shows the 640 × 400 picture at
// that scale (SDLDPYSetPictureMode), the 640 × 400 frame image, and the scene. When the mode
// cannot be set, the keyboard cannot be made, or the frame image or an object of the scene
// cannot (those two reported once, IMGError), it writes one line on standard error naming the
// reason, releases what it made and stops; DemoMain then returns 1. A font image that cannot
// be read (reported once) leaves every frame black, and the demo runs. The scene starts at the
// options' first frame with their palette (else one drawn at random). Asked for the terminal,
// it makes the scene and then takes over the terminal on standard output (TERMOpen) instead of
// making a display, a keyboard and a frame image; when the terminal cannot be taken over, the
// same one line and stop. The terminal is paced at DemoTerminalFps unless the options name a
// pace.
void DemoInit();

// Runs passes of the frame loop until the quit flag's bit 0 is set, clearing the flag between
// passes. These are DemoMain's steps between DemoInit and DemoDone: DemoStep until it is false.
void DemoRunPasses();

// One pass of the frame loop: frames are composed and shown, with no delay unless paced, until a
// frame's key handling leaves the quit flag non-zero. DemoLoopStep until it is false.
void DemoLoop();

// One frame of the program, for a caller that must return to its host between frames (the web
// page): DemoLoopStep, and after a frame that ended its pass, the end of the program when the
// quit flag's bit 0 is set, else the flag cleared for the next pass. False once the program
// has ended; the caller then calls DemoDone.
bool DemoStep();

// One frame of the frame loop: begins a pass when none is running (the logo's base position),
// waits for the frame's time when paced (DemoSetOptions), then composes, advances (unless the
// options hold the first frame still) and shows it.
// False when the frame's key handling left the quit flag non-zero, which ends the pass; the next
// call begins a new one.
bool DemoLoopStep();

// Releases the frame image, the font, the keyboard and the display, or gives the terminal back
// (TERMClose), then the rest of the scene (text screen, layers, scroller).
void DemoDone();

// True from a DemoInit that made a visible display with a keyboard, the frame image and the
// scene (or took over the terminal and made the scene) until DemoDone: the frame steps may run.
bool DemoReady();

// Renders the text screen onto black, straight into the screen's memory where the screen
// takes the frame as it is (SDLDPYLendPicture), else into the frame image that it then shows;
// presents it, polls the keyboard, hands the key code to DemoHandleKey and sets the key code
// back to 0. In the terminal: shows the text screen there (TERMShow) and hands TERMGetKey's
// code to DemoHandleKey.
void DemoShowFrame();

// Sets the quit flag to 1 for 27, 81 and 113 and to 2 for 32; every other code does nothing.
void DemoHandleKey(std::int8_t key);

// Average number of its own calls per second since SDL started, the elapsed time counted one
// second high: during the first second, the number of calls so far.
std::int32_t DemoFramesPerSecond();
