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

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

Options options;
std::uint32_t framesShown = 0;

// A whole decimal number from 0 to hi, digits only.
bool ParseCount(const char* text, std::int64_t hi, std::int64_t* value) {
    const char* end = text + std::strlen(text);
    std::int64_t v = 0;
    const auto [at, error] = std::from_chars(text, end, v);
    if (error != std::errc{} || at != end || text == end || *text == '-' || v > hi) return false;
    *value = v;
    return true;
}

bool ParseArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        std::int64_t value = 0;
        if (std::strcmp(name, "--still") == 0) {
            options.still = true;
        } else if (std::strcmp(name, "--unpaced") == 0) {
            options.unpaced = true;
        } else if (std::strcmp(name, "--palette") == 0 && i + 1 < argc &&
                   ParseCount(argv[i + 1], 2, &value)) {
            options.palette = static_cast<std::int32_t>(value);
            ++i;
        } else if (std::strcmp(name, "--frame") == 0 && i + 1 < argc &&
                   ParseCount(argv[i + 1], kLastStartFrame, &value)) {
            options.frame = value;
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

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
    if (!ParseArguments(argc, argv)) {
        std::fputs(
            "moire: page arguments are palette=0..2, frame=0..2147483647, still and unpaced\n",
            stderr);
        TellPageEnded(2);
        return 2;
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
