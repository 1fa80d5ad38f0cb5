// The main of every test program: GoogleTest's, with the scratch folders and the test-end
// actions of tests/support/scratch.h in place.
#include <gtest/gtest.h>

void InstallTestEnd();

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    InstallTestEnd();
    return RUN_ALL_TESTS();
}
