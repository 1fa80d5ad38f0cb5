// moire-img's input and what only POSIX systems have: a program started with standard input
// closed says so, rather than reading back a file of its own that took descriptor 0.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

class InputOnPosix : public ScratchTest {};

// With descriptor 0 closed, the first file the program opened (the temporary file it writes OUT
// to) took it and was read back as "the data is empty". Each reading command names the fault;
// the output is left as it was, and a closed standard output changes nothing of that.
TEST_F(InputOnPosix, ClosedStandardInputIsSaidSo) {
    const std::string program = BuiltProgram("moire-img");
    for (const char* command : {"load", "parse", "to-text", "from-text", "rotate 100"}) {
        for (const char* closing : {"<&-", "<&- >&-"}) {
            SCOPED_TRACE(std::string(command) + " " + closing);
            const std::string shell = "'" + program + "' " + command + " - '" + path("o.ppm") +
                                      "' " + closing + " 2> '" + path("err") + "'";
            const int raw = std::system(shell.c_str());
            ASSERT_TRUE(WIFEXITED(raw));
            EXPECT_EQ(WEXITSTATUS(raw), 1);
            EXPECT_EQ(bytesOf(path("err")),
                      "moire-img: standard input: not open (the program was started with it "
                      "closed)\n");
            EXPECT_FALSE(fs::exists(path("o.ppm")));
            for (const auto& entry : fs::directory_iterator(ScratchFolder())) {
                EXPECT_NE(entry.path().filename().string().rfind(".moire-tmp", 0), 0u)
                    << entry.path();
            }
        }
    }
}

}  // namespace
