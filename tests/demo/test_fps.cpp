// Its own program: the rate counts calls since the process began and time since SDL began.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "moire/demo/demo.h"
#include "tests/sdl/sdl_session.h"

namespace {

// Calls DemoFramesPerSecond while SDL's clock stays within one whole second and checks each
// result against calls so far ÷ (that second + 1). Returns false when the second was left.
bool checkWithinSecond(std::uint32_t second, std::int32_t& calls, int times) {
    for (int i = 0; i < times; ++i) {
        const std::uint32_t before = SDL_GetTicks();
        const std::int32_t rate = DemoFramesPerSecond();
        ++calls;
        const std::uint32_t after = SDL_GetTicks();
        if (before / 1000 != second || after / 1000 != second) return false;
        EXPECT_EQ(rate, calls / static_cast<std::int32_t>(second + 1)) << "call " << calls;
    }
    return true;
}

TEST(FramesPerSecond, CountsCallsOverTheElapsedTimeCountedOneSecondHigh) {
    sdltest::SdlSession session;
    ASSERT_TRUE(session.ok());
    std::int32_t calls = 0;
    ASSERT_TRUE(checkWithinSecond(0, calls, 40)) << "the first second passed before the test";
    EXPECT_EQ(calls, 40);

    SDL_Delay(1000 - SDL_GetTicks() % 1000 + 20);
    if (!checkWithinSecond(1, calls, 40)) GTEST_SKIP() << "the machine was too slow to check";
}

}  // namespace
