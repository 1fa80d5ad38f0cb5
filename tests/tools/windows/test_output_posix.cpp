// Stands in on Windows for ../test_output_posix.cpp: POSIX signals, the file size limit, FIFOs,
// permission bits, owners, the umask, symbolic links and process limits, which Windows does not
// have in that form. Ctrl+C and the whole-or-nothing destination are tested on Windows too, by
// ../test_output.cpp, and a read-only file's refusal by ../test_output.cpp.
#include <gtest/gtest.h>

namespace {

TEST(OutputOnPosix, PosixSignalsFifosPermissionsAndLinks) {
    GTEST_SKIP() << "signals, FIFOs, permission bits, owners, symbolic links and process limits "
                    "are POSIX's; Ctrl+C, the destination and read-only files are tested by "
                    "test_output.cpp";
}

}  // namespace
