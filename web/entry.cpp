// The page's entry: the web counterpart of moire/demo/entry.cpp. A page must give the browser back
// control after every frame, so where the desktop runs DemoMain's loop the browser calls
// DemoStep once per animation frame; set-up, the frames, the keys and tear-down are the
// demo's own. The page learns of the end through Module.moireEnded(status) and can read the
// number of frames shown with Module._moire_frames().
//
// The page hands its URL's query over as arguments (index.html). They exist for tests, which
// compare the page's pictures with moire-shot's:
//   --palette P   0, 1 or 2 in place of the random draw
//   --frame N     the first frame shown is frame N (sought, as if N frames had advanced), 0 to
//                 2147483647 as moire-shot takes it
//   --still       shows the first frame and holds it: no further frame, no keys
//   --unpaced     frames as fast as the browser lets a page run them, not one per animation
//                 frame: most are never painted, but their number shows what a frame costs
#include <SDL.h>
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <span>

#include "moire/cli/cli.h"
#include "moire/demo/demo.h"
#include "moire/demo/demo_internal.h"
#include "moire/scene/scene.h"

namespace {

// moire-shot's range: the page's pictures are compared with its frames.
constexpr std::int64_t kLastStartFrame = INT32_MAX;

struct Options {
    std::int32_t palette = -1;  // -1: drawn at random, as on the desktop
    std::int64_t frame = 0;
    bool still = false;
    bool unpaced = false;
};

constexpr cli::Option<Options> kOptions[] = {
    cli::Palette<&Options::palette>(),
    cli::Number<&Options::frame, 0, kLastStartFrame>("--frame", "N",
                                                     "the first frame shown is frame N"),
    cli::Switch<&Options::still>("--still", "show the first frame and hold it"),
    cli::Switch<&Options::unpaced>("--unpaced", "frames as fast as the browser runs them"),
};

Options options;
std::uint32_t framesShown = 0;

// clang-format off
EM_JS(void, TellPageEnded, (int status), {
    if (Module['moireEnded']) Module['moireEnded'](status);
});
// clang-format on

void Frame() {
    const bool goesOn = DemoStep();
    ++framesShown;
    if (goesOn && !options.still) return;
    emscripten_cancel_main_loop();
    if (goesOn) return;  // held still: the picture stays on the canvas
    DemoDone();
    TellPageEnded(0);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE std::uint32_t moire_frames() {
    return framesShown;
}

int main(int argc, char** argv) {
    const cli::Parsed parsed =
        cli::ParseArguments(std::span<char* const>(argv, static_cast<std::size_t>(argc)),
                            std::span<const cli::Option<Options>>(kOptions), options);
    if (parsed.ask != cli::Parsed::Ask::Run || !parsed.operands.empty()) {
        std::fputs(
            "moire: page arguments are palette=0..2, frame=0..2147483647, still and unpaced\n",
            stderr);
        TellPageEnded(cli::kExitUsage);
        return cli::kExitUsage;
    }
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "moire: cannot initialise SDL: %s\n", SDL_GetError());
        TellPageEnded(1);
        return 1;
    }
    DemoInit();
    if (!DemoReady()) {
        TellPageEnded(1);
        return 1;
    }
    SCENE* scene = DemoTestScene();
    if (options.palette >= 0) SCENESetPalette(scene, options.palette);
    SCENESeek(scene, options.frame);
    // One frame per animation frame of the browser (frames per second 0): a frame is painted
    // at most once per refresh, keys and painting are never held up, and a hidden tab rests.
    emscripten_set_main_loop(Frame, 0, false);
    if (options.unpaced) emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
    return 0;
}
