// Stands in on Windows for ../test_output_posix.cpp: POSIX signals, FIFOs, the umask and
// symbolic links, which Windows does not have in that form. Ctrl+C and the whole-or-nothing
// destination are tested on Windows too, by ../test_output.cpp.
#include <gtest/gtest.h>

namespace {

TEST(OutputOnPosix, PosixSignalsFifosPermissionsAndLinks) {
    GTEST_SKIP() << "SIGTERM, SIGHUP, FIFOs, the umask and symbolic links are POSIX's; "
                    "Ctrl+C and the destination are tested by test_output.cpp";
}

}  // namespace
