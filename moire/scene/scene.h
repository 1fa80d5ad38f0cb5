// SCENE: the moiré picture itself, shared by the demo's frame loop and the moire-shot tool.
//
// Bottom to top: three checkerboard layers of 4-, 12- and 36-cell squares sliding along their
// motion tables, a framed 21 × 7 "ORVA" logo circling the middle of the screen once every 58
// frames, and a scroller of big letters with its top row three quarters down the screen. All of
// it is drawn as character codes into one 80 × 50 text screen and rendered through an 8 × 8
// font into a 640 × 400 frame.
//
// The demo calls the steps between its own: SCENENew, SCENEMakeFont, (seed), SCENEBuild,
// SCENESetPalette at set-up; SCENEBeginPass once per pass; SCENECompose, SCENEAdvance and
// SCENERender every frame. The scene record owns every object it makes (see SCENEFree).
//
// Set-up fails as a whole: SCENENew and SCENEBuild give null or false when an object of theirs
// cannot be made, after one report through the image module's sink (IMGError: "IMG error" on
// standard output unless the program chose another sink). A scene whose set-up failed has parts
// missing; every step skips them without fault, but what it composes is not the scene and is
// not to be shown. The one failure that leaves a scene to show is the font image's (see
// SCENEMakeFont).
#pragma once

#include <cstdint>

#include "moire/fx/checker.h"
#include "moire/fx/scroll.h"
#include "moire/fx/seq.h"
#include "moire/img/img.h"
#include "moire/text/font.h"
#include "moire/text/txtscr.h"

namespace moire::scene {

// The requested video mode; the text screen's size is derived from it and the font's cell.
inline constexpr std::int32_t kDisplayWidth = 640;
inline constexpr std::int32_t kDisplayHeight = 400;

// The font image the demo reads, relative to the working directory.
inline constexpr const char kFontFile[] = "font8x8.ppm";

// The logo: 7 lines of 21 characters joined by newlines, every character drawn (spaces too).
extern const char kLogo[];
inline constexpr std::int32_t kLogoWidth = 21;
inline constexpr std::int32_t kLogoHeight = 7;

// The scroll text, 1167 printable characters run through the scroller endlessly.
extern const char kScrollText[];
inline constexpr std::int32_t kScrollLength = 1167;

}  // namespace moire::scene

struct SCENE {
    FONT* font;               // owned, with its image (null when the file could not be read)
    TXTSCR* screen;           // 80 × 50; the current text screen while the scene exists
    SCROLL* scroller;         // owned; owns the sequence over the scroll text
    CHECKER* layers[3];       // owned; back (4-cell squares) to front (36-cell squares)
    SEQ* layerSeqs[3][3];     // the x, y and size sequences bound into each layer; owned
    std::int32_t logoXIndex;  // into the logo X table; 0 at start, kept across passes
    std::int32_t logoYIndex;  // into the logo Y table
    std::int32_t baseColumn;  // logo column when its X wobble is 0; set per pass
    std::int32_t baseRow;     // logo row when its Y wobble is 0
};

// A new scene record with its font (an 8 × 8 cell, no image yet) and nothing else made. Null,
// with nothing left allocated, after one report (IMGError, which gives no reason: the only one
// is want of memory) when the record or the font cannot be allocated.
SCENE* SCENENew();

// Releases the layers with the sequences bound into them, the scroller with its text and font,
// the font with its image and the text screen (after which there is no current text screen
// unless another was made since); then the record. *scene becomes null; a null address or
// *scene is ignored.
void SCENEFree(SCENE** scene);

// Gives the scene's font the image read from path, in place of any it had. A missing or
// damaged file (or one that cannot be held in memory) is reported once by the reader
// (IMGLastError gives the reason) and leaves the font without image: every frame then stays
// black, which the demo accepts and moire-shot refuses. Returns whether the image was read;
// false, silently, for a null scene or one without its font.
bool SCENEMakeFont(SCENE* scene, const char* path);

// The same with an image read by the caller (from standard input, or giving way to a signal),
// which the scene takes whatever the outcome (freed at once when there is no font to give it
// to): a null image leaves the font without image. Returns whether the font has an image now.
bool SCENESetFontImage(SCENE* scene, IMG* image);

// Makes the text screen (640 ÷ 8 by 400 ÷ 8 cells, the current text screen from then on), the
// scroller at row 37 over the scroll text and the three layers bound to their motion tables.
// True when all of it was made. False after one report (IMGError, no reason) at the first
// object that cannot be made: want of memory, or the screen's 4000 cells beyond the pixel
// budget (moire/util/budget.h), which a budget that let the 640 × 400 frame be made allows.
// What was made before stays in the record for SCENEFree. False, silently, for a null scene.
bool SCENEBuild(SCENE* scene);

// Picks the palette from a generator value: value mod 3 selects codes 0, 1, 2 / 4, 5, 6 /
// 8, 9, 10 for layers 1, 2, 3. A negative value counts from its floored remainder.
void SCENESetPalette(SCENE* scene, std::int32_t value);

// Computes the logo's base position from the text screen's size (30, 22 on 80 × 50).
void SCENEBeginPass(SCENE* scene);

// Draws one frame into the text screen: spaces, layers 1 to 3, the logo, the scroller.
void SCENECompose(SCENE* scene);

// Moves everything one frame on: the logo indices, the scroller, layers 1 to 3.
void SCENEAdvance(SCENE* scene);

// The scene as n SCENEAdvances would leave it, in constant time whatever n: the logo indices,
// the scroller and every layer's sequences moved n frames on by their arithmetic (SCROLLSeek,
// CHECKERSeek), so frame N of a run is at hand without the N frames before it. n of 0 or below
// changes nothing; a null scene is ignored.
void SCENESeek(SCENE* scene, std::int64_t n);

// Clears frame to black and renders every text-screen cell into it through the font.
void SCENERender(const SCENE* scene, IMG* frame);

// Column and row of the logo's top-left cell in the frame SCENECompose would draw now.
std::int32_t SCENELogoColumn(const SCENE* scene);
std::int32_t SCENELogoRow(const SCENE* scene);
