// Stands in on Windows for ../test_hostile.cpp, whose tests fork moire-img with a memory limit
// (setrlimit), read its peak memory (getrusage) and feed it /dev/zero, /dev/urandom and FIFOs:
// none of which Windows has.
#include <gtest/gtest.h>

namespace {

TEST(Hostile, NeedsPosixProcesses) {
    GTEST_SKIP() << "hostile inputs are fed to moire-img through fork, setrlimit, FIFOs and "
                    "/dev/zero, which Windows lacks; the library's own checks run in img_tests";
}

}  // namespace
