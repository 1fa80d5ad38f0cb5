// Stands in on Windows for ../test_output.cpp, whose tests start moire-img with fork and exec,
// end it with SIGTERM, SIGINT and SIGHUP halfway through its output, and check permissions and
// symbolic links the POSIX way: none of which Windows has in that form. The programs' output on
// Windows is checked by tests/e2e/windows.sh (files and pipes byte for byte).
#include <gtest/gtest.h>

namespace {

TEST(Output, NeedsPosixProcesses) {
    GTEST_SKIP() << "moire-img is started with fork and ended by POSIX signals, and the "
                    "destination's permissions and links are POSIX ones; Windows has none of them";
}

}  // namespace
