// One whole frame of the demo's loop over the real scene, without the presentation: compose
// (spaces, three layers, logo, scroller), advance every motion, clear the frame and render all
// 4000 cells. Set against BM_RenderFrame (the render alone) it shows what the scene costs on
// top; with the scroller far into its run it shows that a long run costs no more per frame.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "moire/img/img.h"
#include "moire/scene/scene.h"

namespace {

void sceneFrames(benchmark::State& state, std::int32_t scrollerPos) {
    SCENE* scene = SCENENew();
    IMG* frame = IMGNew();
    if (scene == nullptr || frame == nullptr ||
        !SCENEMakeFont(scene, MOIRE_SOURCE_DIR "/data/font8x8.ppm")) {
        state.SkipWithError("no scene, frame image or font image");
        SCENEFree(&scene);
        if (frame != nullptr) IMGFree(&frame);
        return;
    }
    IMGSetSize(frame, moire::scene::kDisplayWidth, moire::scene::kDisplayHeight);
    SCENEBuild(scene);
    SCENESetPalette(scene, 1);
    SCENEBeginPass(scene);
    if (scene->scroller != nullptr) scene->scroller->pos = scrollerPos;
    for (auto _ : state) {
        SCENECompose(scene);
        SCENEAdvance(scene);
        SCENERender(scene, frame);
        benchmark::DoNotOptimize(frame->pixels);
        benchmark::ClobberMemory();
    }
    IMGFree(&frame);
    SCENEFree(&scene);
}

void BM_DemoFrame(benchmark::State& state) {
    sceneFrames(state, 0);
}
BENCHMARK(BM_DemoFrame);

// 2^30 columns: about 150,000 passes over the scroll text, a run of months at 100 frames a
// second; the scroller must find its first character in one step all the same.
void BM_ScrollerFarAhead(benchmark::State& state) {
    sceneFrames(state, std::int32_t{1} << 30);
}
BENCHMARK(BM_ScrollerFarAhead);

// The scene's own share of a frame: compose and advance, no render.
void BM_SceneComposeAdvance(benchmark::State& state) {
    SCENE* scene = SCENENew();
    if (scene == nullptr) {
        state.SkipWithError("no scene");
        return;
    }
    SCENEBuild(scene);
    SCENESetPalette(scene, 1);
    SCENEBeginPass(scene);
    for (auto _ : state) {
        SCENECompose(scene);
        SCENEAdvance(scene);
        benchmark::ClobberMemory();
    }
    SCENEFree(&scene);
}
BENCHMARK(BM_SceneComposeAdvance);

}  // namespace
