// The demo's stop signals, which only POSIX has: SIGINT and SIGTERM end the running demo
// through its tear-down and then by the signal itself, so a shell reports 130 and 143.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/process.h"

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

}  // namespace
