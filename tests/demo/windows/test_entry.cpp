// Stands in on Windows for ../test_entry.cpp, whose tests start the demo through a POSIX shell
// and send it SIGINT and SIGTERM. On Windows the demo is a window program whose output goes to
// stdout.txt and stderr.txt; tests/e2e/windows.sh runs it there, under Wine.
#include <gtest/gtest.h>

namespace {

TEST(Entry, RunsThroughAPosixShell) {
    GTEST_SKIP() << "the entry's tests start the demo through a POSIX shell and signal it; on "
                    "Windows tests/e2e/windows.sh runs the demo instead";
}

}  // namespace
