// The frame render, the demo's hot path: 4000 transparent 8 × 8 glyph blits into a
// 640 × 400 frame, against a floor (clearing and copying the frame once) and against SDL's
// own colour-keyed blitter doing the same cells; and the presentation of the frame.
//
// Goals, as ratios within one run: BM_RenderFrame, and BM_RenderFrameOnWalk on the SSE2 walk
// that processors without AVX-512 take, at most 1.25 × BM_FloorFrame; BM_RenderFrame at least 10 ×
// faster than BM_SdlColorKeyFrame; BM_RenderFrameCleared (the demo's one-pass clear and
// render) no slower than BM_RenderFrame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "moire/img/blit.h"
#include "moire/img/blit_internal.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/scene/render.h"
#include "moire/sdl/present_internal.h"
#include "moire/sdl/sdldpy.h"
#include "moire/text/font.h"
#include "moire/text/txtscr.h"

namespace {

constexpr std::int32_t kColumns = 80, kRows = 50, kCell = 8;
constexpr std::int32_t kFrameWidth = kColumns * kCell, kFrameHeight = kRows * kCell;
constexpr std::size_t kFrameBytes = std::size_t{kFrameWidth} * kFrameHeight * 4;
static_assert(kFrameBytes == 1'024'000);

using Image = moire::IMGOwner;

Image frameImage() {
    Image frame(IMGNew());
    IMGSetSize(frame.get(), kFrameWidth, kFrameHeight);
    return frame;
}

Image fontImage() {
    Image font(IMGLoadPNM(MOIRE_SOURCE_DIR "/data/font8x8.ppm"));
    if (!font) std::fprintf(stderr, "font image data/font8x8.ppm could not be read\n");
    return font;
}

// A full screen of mixed printable characters, spaces included, like the demo's text.
std::vector<std::int32_t> screenCodes() {
    std::vector<std::int32_t> codes(std::size_t{kColumns} * kRows);
    for (std::int32_t row = 0; row < kRows; ++row)
        for (std::int32_t col = 0; col < kColumns; ++col)
            codes[row * kColumns + col] = 32 + (col * 7 + row * 13) % 95;
    return codes;
}

// The row walk the blits take on this processor, for the label of a result.
const char* walkName() {
    switch (IMGBlitWalk()) {
        case IMGBLITWALK::plain:
            return "plain walk";
        case IMGBLITWALK::sse2:
            return "SSE2 walk";
        case IMGBLITWALK::avx512:
            return "AVX-512 walk";
    }
    return "unknown walk";
}

// What the font does for each cell: the cell of code n starts at (8n mod W, 8n div W × 8).
template <auto Blit>
void renderCells(const IMG* font, IMG* frame, const std::vector<std::int32_t>& codes) {
    for (std::int32_t row = 0; row < kRows; ++row)
        for (std::int32_t col = 0; col < kColumns; ++col) {
            const std::int32_t t = codes[row * kColumns + col] * kCell;
            Blit(font, frame, t % font->width, t / font->width * kCell, col * kCell, row * kCell,
                 kCell, kCell);
        }
}

// The frame cleared and rendered by the plain pair (fused = false), or in one pass.
void renderFrame(benchmark::State& state, bool fused = false) {
    Image frame = frameImage();
    FONT* font = FONTNew();
    TXTSCR* screen = TXTSCRNew();
    if (!frame || font == nullptr || screen == nullptr) {
        state.SkipWithError("no frame, font or text screen");
        FONTFree(&font);
        TXTSCRFree(&screen);
        return;
    }
    font->cellWidth = kCell;
    font->cellHeight = kCell;
    font->image = fontImage().release();
    TXTSCRSetSize(screen, kColumns, kRows);
    const auto codes = screenCodes();
    std::copy(codes.begin(), codes.end(), screen->cells);
    if (font->image == nullptr || screen->cells == nullptr) {
        state.SkipWithError("no font image or screen cells");
        FONTFree(&font);
        TXTSCRFree(&screen);
        return;
    }
    for (auto _ : state) {
        if (fused) {
            SCENERenderScreenCleared(frame.get(), screen, font);
        } else {
            IMGClear(frame.get());
            SCENERenderScreen(frame.get(), screen, font);
        }
        benchmark::DoNotOptimize(frame->pixels);
        benchmark::ClobberMemory();
    }
    state.SetLabel(fused ? "one pass, no blit" : walkName());
    FONTFree(&font);
    TXTSCRFree(&screen);
}

void BM_RenderFrame(benchmark::State& state) {
    renderFrame(state);
}
BENCHMARK(BM_RenderFrame);

// The same frame cleared and rendered in one pass, as the demo does it: each cell copied,
// nothing read back from the frame.
void BM_RenderFrameCleared(benchmark::State& state) {
    renderFrame(state, true);
}
BENCHMARK(BM_RenderFrameCleared);

// The same render on each group walk (argument 1: SSE2, 2: AVX-512), so that the AVX-512 walk
// is held against the SSE2 one in the same run: it stays only while it gains.
void BM_RenderFrameOnWalk(benchmark::State& state) {
    const IMGBLITWALK before = IMGBlitWalk();
    if (!IMGBlitUseWalk(static_cast<IMGBLITWALK>(state.range(0)))) {
        state.SkipWithError("this processor cannot run the walk");
        return;
    }
    renderFrame(state);
    IMGBlitUseWalk(before);
}
BENCHMARK(BM_RenderFrameOnWalk)
    ->Arg(static_cast<int>(IMGBLITWALK::sse2))
    ->Arg(static_cast<int>(IMGBLITWALK::avx512));

// The same cells blitted straight from the font image, without the font's own work per cell:
// once through IMGBlit and once through the pixel-at-a-time walk it is measured against.
template <auto Blit>
void blitCellsFrame(benchmark::State& state) {
    Image frame = frameImage(), font = fontImage();
    if (!frame || !font) {
        state.SkipWithError("no frame or font image");
        return;
    }
    const auto codes = screenCodes();
    for (auto _ : state) {
        IMGClear(frame.get());
        renderCells<Blit>(font.get(), frame.get(), codes);
        benchmark::DoNotOptimize(frame->pixels);
        benchmark::ClobberMemory();
    }
}

void BM_BlitCellsFrame(benchmark::State& state) {
    blitCellsFrame<IMGBlit>(state);
}
BENCHMARK(BM_BlitCellsFrame);

void BM_BlitCellsPlainFrame(benchmark::State& state) {
    blitCellsFrame<IMGBlitPlain>(state);
}
BENCHMARK(BM_BlitCellsPlainFrame);

// The single blits on each group walk, as BM_RenderFrameOnWalk takes the rows.
void BM_BlitCellsOnWalk(benchmark::State& state) {
    const IMGBLITWALK before = IMGBlitWalk();
    if (!IMGBlitUseWalk(static_cast<IMGBLITWALK>(state.range(0)))) {
        state.SkipWithError("this processor cannot run the walk");
        return;
    }
    blitCellsFrame<IMGBlit>(state);
    state.SetLabel(walkName());
    IMGBlitUseWalk(before);
}
BENCHMARK(BM_BlitCellsOnWalk)
    ->Arg(static_cast<int>(IMGBLITWALK::sse2))
    ->Arg(static_cast<int>(IMGBLITWALK::avx512));

void BM_FloorFrame(benchmark::State& state) {
    std::vector<std::uint8_t> frame(kFrameBytes), copy(kFrameBytes);
    for (auto _ : state) {
        std::memset(frame.data(), 0, kFrameBytes);
        benchmark::ClobberMemory();
        std::memcpy(copy.data(), frame.data(), kFrameBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FloorFrame);

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Surface rgbSurface(int w, int h) {
    return Surface(
        SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0));
}

void BM_SdlColorKeyFrame(benchmark::State& state) {
    Image font = fontImage();
    Surface glyphs = font ? rgbSurface(font->width, font->height) : nullptr;
    Surface frame = rgbSurface(kFrameWidth, kFrameHeight);
    if (!glyphs || !frame) {
        state.SkipWithError("no font image or surfaces");
        return;
    }
    for (std::int32_t y = 0; y < font->height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(glyphs->pixels) + y * glyphs->pitch,
                    font->pixels + y * font->width, std::size_t(font->width) * 4);
    SDL_SetColorKey(glyphs.get(), SDL_SRCCOLORKEY, 0);
    const auto codes = screenCodes();
    for (auto _ : state) {
        SDL_FillRect(frame.get(), nullptr, 0);
        for (std::int32_t row = 0; row < kRows; ++row)
            for (std::int32_t col = 0; col < kColumns; ++col) {
                const std::int32_t t = codes[row * kColumns + col] * kCell;
                SDL_Rect from{static_cast<Sint16>(t % font->width),
                              static_cast<Sint16>(t / font->width * kCell), kCell, kCell};
                SDL_Rect to{static_cast<Sint16>(col * kCell), static_cast<Sint16>(row * kCell),
                            kCell, kCell};
                SDL_BlitSurface(glyphs.get(), &from, frame.get(), &to);
            }
        benchmark::DoNotOptimize(frame->pixels);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SdlColorKeyFrame);

// The demo's presentation of a rendered frame: SDLDPYShowIMG on the 640 × 400 mode set as the
// demo sets it (a first 256 × 256 mode, then the frame's size at the depth the argument asks,
// 0 for the current one), under the dummy video driver so that no display is needed, against
// its plain reference SDLDPYShowIMGConverted in the same run. The label gives the screen's
// depth, which decides the conversion.
template <void (*Show)(SDLDPY*, const IMG*)>
void presentFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDLDPY* display = SDLDPYNew();
    SDLDPYSetModeDepth(display, kFrameWidth, kFrameHeight,
                       static_cast<std::int32_t>(state.range(0)));
    Image frame = frameImage();
    Image font = fontImage();
    if (!SDLDPYHasScreen(display) || !frame || !font) {
        state.SkipWithError("no 640 x 400 mode under the dummy driver, or no frame or font");
    } else {
        renderCells<IMGBlit>(font.get(), frame.get(), screenCodes());
        for (auto _ : state) Show(display, frame.get());
        state.SetLabel(std::to_string(display->bitsPerPixel) + " bits per pixel");
    }
    if (display != nullptr) SDLDPYFree(&display);
    SDL_Quit();
}
void BM_PresentFrame(benchmark::State& state) {
    presentFrame<SDLDPYShowIMG>(state);
}
void BM_PresentFrameConverted(benchmark::State& state) {
    presentFrame<SDLDPYShowIMGConverted>(state);
}
BENCHMARK(BM_PresentFrame)->Arg(0)->Arg(16)->Arg(32);
BENCHMARK(BM_PresentFrameConverted)->Arg(0)->Arg(16)->Arg(32);

}  // namespace
