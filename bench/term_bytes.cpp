// moire-term-bytes: the bytes the terminal presenter writes per frame of the real scene, against
// a full redraw of the same frames, measured in the same run:
//
//   moire-term-bytes [FRAMES]      FRAMES defaults to 3000 (100 s of the demo at 30 a second)
//
// For each palette and colour depth it runs the scene's frames through two views of an 80 x 50
// terminal: one that writes only what changed since the frame before (what the demo does), and
// one told before every frame that the terminal shows nothing (a full redraw). One line each:
// the mean bytes a frame of both, their ratio, and the largest changed-cells frame. The first
// frame, a full redraw in both, is counted too. Reads the font from the working directory.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "moire/scene/scene.h"
#include "moire/term/view.h"

namespace {

struct Figures {
    double changed, full;
    std::size_t largest;
};

Figures Measure(const TERMLOOKS* looks, TERMDepth depth, std::int32_t palette, long frames) {
    SCENE* scene = SCENENew();
    if (scene == nullptr || !SCENEMakeFont(scene, moire::scene::kFontFile) || !SCENEBuild(scene)) {
        std::fprintf(stderr, "moire-term-bytes: cannot make the scene (is %s here?)\n",
                     moire::scene::kFontFile);
        std::exit(1);
    }
    SCENESetPalette(scene, palette);
    SCENEBeginPass(scene);
    TERMVIEW* changed = TERMVIEWNew(looks, depth, TERMCharset::Utf8);
    TERMVIEW* full = TERMVIEWNew(looks, depth, TERMCharset::Utf8);
    TERMVIEWResize(changed, 80, 50);
    TERMVIEWResize(full, 80, 50);
    double changedBytes = 0, fullBytes = 0;
    std::size_t largest = 0;
    for (long i = 0; i < frames; ++i) {
        SCENECompose(scene);
        SCENEAdvance(scene);
        TERMVIEWFrame(changed, scene->screen, 0);
        TERMVIEWForget(full);
        TERMVIEWFrame(full, scene->screen, 0);
        changedBytes += static_cast<double>(changed->size);
        fullBytes += static_cast<double>(full->size);
        if (i > 0) largest = std::max(largest, changed->size);
    }
    TERMVIEWFree(&changed);
    TERMVIEWFree(&full);
    SCENEFree(&scene);
    return {changedBytes / static_cast<double>(frames), fullBytes / static_cast<double>(frames),
            largest};
}

}  // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 3000;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: moire-term-bytes [FRAMES]\n");
        return 2;
    }
    SCENE* fontScene = SCENENew();
    if (fontScene == nullptr || !SCENEMakeFont(fontScene, moire::scene::kFontFile)) {
        std::fprintf(stderr, "moire-term-bytes: cannot read %s\n", moire::scene::kFontFile);
        return 1;
    }
    static TERMLOOKS looks;
    TERMLOOKSFromFont(fontScene->font, &looks);
    SCENEFree(&fontScene);
    std::printf("%ld frames of 80x50; bytes a frame, changed cells against a full redraw\n",
                frames);
    std::printf("%-10s %-7s %10s %10s %7s %10s\n", "depth", "palette", "changed", "full", "ratio",
                "largest");
    for (const TERMDepth depth : {TERMDepth::True24, TERMDepth::Palette256, TERMDepth::Basic16}) {
        for (std::int32_t palette = 0; palette < 3; ++palette) {
            const Figures f = Measure(&looks, depth, palette, frames);
            std::printf("%-10s %-7d %10.0f %10.0f %7.3f %10zu\n",
                        std::string_view(TERMDepthName(depth)).data(), palette, f.changed, f.full,
                        f.changed / f.full, f.largest);
        }
    }
    return 0;
}
