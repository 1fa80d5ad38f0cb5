// Stands in on Windows for ../test_entry_posix.cpp: SIGINT and SIGTERM sent to the running demo
// are POSIX signals. The demo's options and its end without a video driver are tested on
// Windows too, by ../test_entry.cpp.
#include <gtest/gtest.h>

namespace {

TEST(EntryOnPosix, StopSignalsEndTheDemoByTheSignal) {
    GTEST_SKIP() << "SIGINT and SIGTERM sent to a running program are POSIX's; the options and "
                    "the missing video driver are tested by test_entry.cpp";
}

}  // namespace
