// Stands in on Windows for ../test_streams.cpp, whose streams fail where each case says through
// glibc's fopencookie, which Windows' C library lacks, and whose endless streams are POSIX pipes
// written until the reader closes its end. The readers' code is the same on every system.
#include <gtest/gtest.h>

namespace {

TEST(Streams, FailingAndEndlessStreams) {
    GTEST_SKIP() << "failing streams are made with glibc's fopencookie and endless ones with "
                    "POSIX pipes; Windows has neither";
}

}  // namespace
