// Stands in on Windows for ../test_input_posix.cpp, which starts the program through a POSIX
// shell to close its standard input.
#include <gtest/gtest.h>

namespace {

TEST(InputOnPosix, ClosedStandardInputIsSaidSo) {
    GTEST_SKIP() << "closing a program's standard input takes a POSIX shell";
}

}  // namespace
