// The demo's stop signals, which only POSIX has: SIGINT and SIGTERM end the running demo
// through its tear-down and then by the signal itself, so a shell reports 130 and 143, also
// while it reads its font from a FIFO.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace {

TEST(EntryOnPosix, StopSignalsEndTheDemoByTheSignal) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        Launch launch;
        // The dummy driver, named by the caller, is honoured; the rest of the environment is
        // passed on (LD_LIBRARY_PATH may choose the SDL).
        launch.environment = {{"SDL_VIDEODRIVER", "dummy"}};
        launch.interruptible = true;
        Child child(BuiltProgram("moire"), launch);
        ASSERT_TRUE(child.started());
        // Let it get into its frame loop: a signal during set-up ends it after the first frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        child.signal(signal);
        const Ending ending = child.wait();
        EXPECT_EQ(ending.signal, signal) << "status " << ending.status;
    }
}

// A font8x8.ppm that is a FIFO whose writer never ends: the stop signals still end the demo,
// through its tear-down and by the signal, whether the reader waits for data that never comes
// or has rows without end to read.
TEST(EntryOnPosix, StopSignalsEndTheDemoWhileItReadsAFontWithoutEnd) {
    const std::string folder = ScratchFolder().string();
    const struct {
        const char* name;
        std::string head, block;  // what the FIFO's writer sends: head, then block over and over
    } fonts[] = {
        {"a header, then nothing", "P2 8 8 255\n1 ", ""},
        {"a plain bitmap without end", "P1 16384 16384\n", std::string(65536, '1')},
    };
    for (const auto& font : fonts) {
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(font.name) + ", " + strsignal(signal));
            const EndlessFifo fifo(folder + "/font8x8.ppm", font.head, font.block);
            ASSERT_TRUE(fifo.made());
            Launch launch;
            launch.environment = {{"SDL_VIDEODRIVER", "dummy"}};
            launch.folder = folder;
            launch.interruptible = true;
            launch.seconds = 60;  // a run that hangs is ended, and fails
            Child child(BuiltProgram("moire"), launch);
            ASSERT_TRUE(child.started());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            child.signal(signal);
            const Ending ending = child.wait();
            EXPECT_FALSE(ending.timedOut);
            EXPECT_EQ(ending.signal, signal) << "status " << ending.status;
        }
    }
}

}  // namespace
