// Stands in on Windows for ../test_hostile_library.cpp, which reads the hostile inputs in forked
// children to measure each reading's own memory peak: Windows has no fork. The program's runs
// of the same table (test_hostile.cpp) run on Windows, and the library's checks in img_tests.
#include <gtest/gtest.h>

namespace {

TEST(HostileLibrary, ReadsInForkedChildren) {
    GTEST_SKIP() << "each reading runs in a forked child, and Windows has no fork; the table "
                    "runs through moire-img in test_hostile.cpp";
}

}  // namespace
