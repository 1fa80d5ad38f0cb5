// moire-soak: runs the demo's real frame loop for a long time under SDL's dummy video driver
// and checks that its resident memory stays flat.
//
//   moire-soak [--frames N] [--space-every K]
//
// The demo runs as the program runs it (DemoMain after SDL_Init with the no-parachute flag),
// its font read from font8x8.ppm in the working directory. A frame hook plays the user: a
// space press every K frames (default 10000, 0 for none) starts a new pass, and Escape at the
// start of frame N + 1 ends the run after it. Resident memory (VmRSS; the working set on Windows)
// is read after frame 1000 (or after frame N when N is smaller) and after frame N, and so are the
// page faults, to report how many a frame costs between the two readings.
//
// Exit status: 0 when the demo ended with 0 and the two readings lie within 1 MiB of each other;
// 1 otherwise; 2 for bad arguments.
#include <SDL.h>
// SDL's header renames main for its Windows entry wrapper; this is a console program.
#undef main

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "moire/cli/files.h"
#include "moire/demo/demo.h"
#include "moire/demo/demo_internal.h"
#include "tools/memory.h"

namespace {

constexpr const char kUsage[] = "moire-soak [--frames N] [--space-every K]";
constexpr const char kAbout[] =
    "Runs the demo's frame loop under SDL's dummy video driver, with font8x8.ppm from the\n"
    "working directory, and checks that resident memory stays flat.\n";
constexpr const char kMore[] =
    "Exit status:\n"
    "  0 when memory after the last frame is within 1 MiB of memory after frame 1000,\n"
    "  1 otherwise, 2 for bad arguments.\n";
constexpr std::int64_t kEarlyFrame = 1000;
constexpr std::int64_t kAllowedGrowthKb = 1024;

void pushKey(std::uint8_t type, SDLKey sym) {
    SDL_Event event{};
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    SDL_PushEvent(&event);
}

struct Soak {
    std::int64_t frames = 200000;
    std::int64_t spaceEvery = 10000;

    std::int64_t started = 0;  // frames begun so far
    std::int64_t earlyKb = -1;
    std::int64_t lateKb = -1;
    std::int64_t earlyFaults = -1;
    std::int64_t lateFaults = -1;
};

// Runs at the start of every frame: frame `started` + 1 is about to be composed, so `started`
// frames are complete.
void onFrame(void* context) {
    Soak& soak = *static_cast<Soak*>(context);
    const std::int64_t done = soak.started;
    ++soak.started;
    const std::int64_t early = soak.frames < kEarlyFrame ? soak.frames : kEarlyFrame;
    if (done == early) {
        soak.earlyKb = MemoryResidentKb();
        soak.earlyFaults = MemoryPageFaults();
    }
    if (done == soak.frames) {
        soak.lateKb = MemoryResidentKb();
        soak.lateFaults = MemoryPageFaults();
        pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
        return;
    }
    // A press alone, released a frame later: a press and release in one poll would not count.
    if (soak.spaceEvery > 0 && done > 0) {
        if (done % soak.spaceEvery == 0) pushKey(SDL_KEYDOWN, SDLK_SPACE);
        if (done % soak.spaceEvery == 1) pushKey(SDL_KEYUP, SDLK_SPACE);
    }
}

constexpr cli::Option<Soak> kOptions[] = {
    {"--frames", "N", "frames to run before Escape (default 200000)",
     [](Soak& soak, const char* v) {
         const auto n = cli::ParseInteger(v, 1, INT32_MAX);
         if (n) soak.frames = *n;
         return n.has_value();
     }},
    {"--space-every", "K", "a space press every K frames, 0 for none (default 10000)",
     [](Soak& soak, const char* v) {
         const auto n = cli::ParseInteger(v, 0, INT32_MAX);
         if (n) soak.spaceEvery = *n;
         return n.has_value();
     }},
};

void printHelp() {
    std::printf("Usage: %s\n%s\nOptions:\n%s\n%s", kUsage, kAbout,
                cli::OptionHelp(std::span<const cli::Option<Soak>>(kOptions)).c_str(), kMore);
}

}  // namespace

static int Run(int argc, char** argv) {
    Soak soak;
    const std::span<const cli::Option<Soak>> options(kOptions);
    const cli::Parsed parsed = cli::ParseArguments(
        std::span<char* const>(argv, static_cast<std::size_t>(argc)), options, soak);
    if (const auto answer = cli::Answer(parsed, kUsage, printHelp, false)) return *answer;

    SDL_putenv(const_cast<char*>("SDL_VIDEODRIVER=dummy"));
    if (SDL_Init(SDL_INIT_NOPARACHUTE) < 0) {
        std::fprintf(stderr, "moire-soak: cannot initialise SDL: %s\n", SDL_GetError());
        return 1;
    }
    DemoTestSetFrameHook(&onFrame, &soak);
    const auto start = std::chrono::steady_clock::now();
    const int status = DemoMain(argc, argv);
    const auto stop = std::chrono::steady_clock::now();
    DemoTestSetFrameHook(nullptr, nullptr);
    SDL_Quit();

    const double seconds = std::chrono::duration<double>(stop - start).count();
    const std::int64_t growth = soak.lateKb - soak.earlyKb;
    const std::int64_t early = soak.frames < kEarlyFrame ? soak.frames : kEarlyFrame;
    std::printf("moire-soak: %" PRId64 " frames in %.1f s (%.0f frames/s), %" PRId32
                " passes, demo status %d\n",
                soak.started, seconds, seconds > 0 ? soak.started / seconds : 0.0,
                DemoTestPassCount(), status);
    std::printf("moire-soak: VmRSS after frame %" PRId64 ": %" PRId64 " kB, after frame %" PRId64
                ": %" PRId64 " kB, difference %+" PRId64 " kB (allowed %" PRId64 " kB)\n",
                early, soak.earlyKb, soak.frames, soak.lateKb, growth, kAllowedGrowthKb);
    const std::int64_t faultFrames = soak.frames - early;
    if (faultFrames > 0 && soak.earlyFaults >= 0 && soak.lateFaults >= 0) {
        std::printf("moire-soak: %" PRId64 " page faults in the %" PRId64
                    " frames after frame %" PRId64 " (%.3f a frame)\n",
                    soak.lateFaults - soak.earlyFaults, faultFrames, early,
                    static_cast<double>(soak.lateFaults - soak.earlyFaults) /
                        static_cast<double>(faultFrames));
    }

    if (status != 0) return 1;
    if (soak.started != soak.frames + 1) {
        std::fprintf(stderr, "moire-soak: the loop ran %" PRId64 " frames, not %" PRId64 "\n",
                     soak.started, soak.frames + 1);
        return 1;
    }
    if (soak.earlyKb < 0 || soak.lateKb < 0) {
        std::fputs("moire-soak: cannot read its resident memory\n", stderr);
        return 1;
    }
    if (growth > kAllowedGrowthKb || growth < -kAllowedGrowthKb) {
        std::fputs("moire-soak: resident memory moved by more than 1 MiB\n", stderr);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    return cli::RunTool("moire-soak", argc, argv, Run);
}
