// The paced frame schedule, and the options applied by the real frame loop (the command line
// that sets them is in test_options.cpp).
#include "moire/demo/pace.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "moire/demo/demo.h"
#include "moire/demo/demo_internal.h"
#include "moire/demo/options.h"
#include "tests/sdl/sdl_session.h"

namespace {

// One frame asked for at clock now, and what the schedule answers.
struct Ask {
    std::uint32_t now;
    std::uint32_t wait;
};

struct ScheduleCase {
    const char* name;
    std::uint32_t fps;
    std::vector<Ask> asks;
};

TEST(Pace, ScheduleTable) {
    const std::vector<ScheduleCase> cases = {
        {"unpaced never waits", 0, {{0, 0}, {0, 0}, {5, 0}, {5, 0}}},
        {"the first frame is at once, the next one a frame later", 50, {{1000, 0}, {1000, 20}}},
        {"frames that come early wait for their slot", 50, {{0, 0}, {3, 17}, {20, 20}, {41, 19}}},
        // 1000 / 60 is not whole: the slots fall at 16, 33, 50, 66, 83, 100 ms, so the waits
        // alternate and six frames take exactly 100 ms, with no drift from rounding.
        {"a pace that does not divide a second keeps exact time",
         60,
         {{0, 0}, {0, 16}, {16, 17}, {33, 17}, {50, 16}, {66, 17}, {83, 17}, {100, 16}}},
        {"a little late: shown at once, the next slot unchanged",
         50,
         {{0, 0}, {25, 0}, {25, 15}, {40, 20}}},
        {"late by slots: they are dropped, not made up in a burst",
         50,
         {{0, 0}, {0, 20}, {95, 0}, {95, 5}, {100, 20}}},
        {"a whole second of slots passes without drift",
         10,
         {{7, 0},
          {7, 100},
          {107, 100},
          {207, 100},
          {307, 100},
          {407, 100},
          {507, 100},
          {607, 100},
          {707, 100},
          {807, 100},
          {907, 100},
          {1007, 100}}},
        {"far behind: a new schedule from the late frame", 50, {{0, 0}, {5000, 0}, {5000, 20}}},
        {"across the clock's wrap", 50, {{0xFFFFFFF0u, 0}, {0xFFFFFFF0u, 20}, {4, 20}, {30, 14}}},
        {"a clock that goes back starts afresh", 50, {{1000, 0}, {900, 0}, {900, 20}}},
        {"the fastest pace: a frame a millisecond", 1000, {{0, 0}, {0, 1}, {1, 1}, {5, 0}, {5, 1}}},
    };
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.name);
        PACE pace = PACEMake(c.fps);
        for (std::size_t i = 0; i < c.asks.size(); ++i) {
            EXPECT_EQ(PACEWait(&pace, c.asks[i].now), c.asks[i].wait)
                << "frame " << i << " asked at " << c.asks[i].now;
        }
    }
}

// A schedule followed faithfully (each frame shown when its wait ends) shows frame k at
// start + k × 1000 / fps rounded down, for hours, at paces that divide a second and that don't.
TEST(Pace, FollowedScheduleDoesNotDrift) {
    for (const std::uint32_t fps : {1u, 7u, 60u, 144u, 1000u}) {
        SCOPED_TRACE(fps);
        PACE pace = PACEMake(fps);
        const std::uint32_t start = 123456;
        std::uint32_t now = start;
        const std::uint64_t frames = std::uint64_t{fps} * 3600 * 3;
        for (std::uint64_t k = 0; k <= frames; ++k) {
            now += PACEWait(&pace, now);
            const auto want = static_cast<std::uint32_t>(start + k * 1000 / fps);
            if (now != want) {
                ADD_FAILURE() << "frame " << k << " at " << now << ", due at " << want;
                break;
            }
        }
    }
}

// Restores the default options, whatever a test set.
struct OptionsGuard {
    ~OptionsGuard() { DemoSetOptions(DemoOptions{}); }
};

TEST(Options, WindowAndFullScreenModes) {
    OptionsGuard guard;
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "--window" : "full screen");
        sdltest::SdlSession session;
        ASSERT_TRUE(session.ok());
        DemoOptions options;
        options.window = window;
        DemoSetOptions(options);
        DemoInit();
        ASSERT_TRUE(DemoReady());
        const SDL_Surface* screen = SDL_GetVideoSurface();
        ASSERT_NE(screen, nullptr);
        // A window is the picture at the largest factor the desktop leaves room for: 1 here.
        const sdltest::ScreenSize expected =
            window ? sdltest::ScreenSize{640, 400} : sdltest::pictureScreenOnDummy();
        EXPECT_EQ(screen->w, expected.width);
        EXPECT_EQ(screen->h, expected.height);
        EXPECT_EQ((screen->flags & SDL_FULLSCREEN) != 0, !window);
        DemoDone();
    }
}

// The real loop at 100 frames a second: no frame is shown before its slot. (How close to its
// slot a frame comes depends on the machine; scripts measure that.)
TEST(Options, PacedLoopShowsNoFrameBeforeItsSlot) {
    OptionsGuard guard;
    sdltest::SdlSession session;
    ASSERT_TRUE(session.ok());
    DemoOptions options;
    options.fps = 100;
    DemoSetOptions(options);
    struct Times {
        std::vector<std::uint32_t> ticks;
        static void onFrame(void* context) {
            auto* times = static_cast<Times*>(context);
            times->ticks.push_back(SDL_GetTicks());
            if (times->ticks.size() == 12) sdltest::pushDown(SDLK_ESCAPE);
        }
    } times;
    DemoTestSetFrameHook(&Times::onFrame, &times);
    EXPECT_EQ(DemoMain(0, nullptr), 0);
    DemoTestSetFrameHook(nullptr, nullptr);
    ASSERT_EQ(times.ticks.size(), 12u);
    for (std::size_t k = 1; k < times.ticks.size(); ++k)
        EXPECT_GE(times.ticks[k] - times.ticks[0], 10 * k) << "frame " << k;
}

}  // namespace
