// Runs the built program as a separate process.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/scratch.h"

namespace {

TEST(Entry, WithoutAVideoDriverTheProgramEndsWithOneLineAndStatusOne) {
    const std::filesystem::path program = MOIRE_BINARY_DIR "/moire";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the moire target first";
    const std::filesystem::path dir = testing::TempDir();
    const std::filesystem::path out = dir / "moire-entry.out";
    const std::filesystem::path err = dir / "moire-entry.err";
    const std::string command = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=nonexistent '" +
                                program.string() + "' >'" + out.string() + "' 2>'" + err.string() +
                                "' </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string errText = ReadBytes(err);
    EXPECT_EQ(errText.find('\n'), errText.size() - 1) << errText;
    EXPECT_EQ(errText.rfind("moire: cannot set the 640x400 video mode: ", 0), 0u) << errText;
    EXPECT_EQ(ReadBytes(out), "");
}

TEST(Entry, HelpIsAnsweredWithoutStartingTheDemo) {
    const std::filesystem::path program = MOIRE_BINARY_DIR "/moire";
    const std::filesystem::path out = std::filesystem::path(testing::TempDir()) / "moire-help.out";
    // No video driver: were the demo started, it would end with status 1.
    const std::string command = "SDL_VIDEODRIVER=nonexistent '" + program.string() + "' --help >'" +
                                out.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(out).rfind("Usage: moire\n", 0), 0u) << ReadBytes(out);
}

TEST(Entry, VersionIsAnsweredWithoutStartingTheDemo) {
    const std::filesystem::path program = MOIRE_BINARY_DIR "/moire";
    const std::filesystem::path out =
        std::filesystem::path(testing::TempDir()) / "moire-version.out";
    const std::string command = "SDL_VIDEODRIVER=nonexistent '" + program.string() +
                                "' --version >'" + out.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(out).rfind("moire (moire) ", 0), 0u) << ReadBytes(out);
}

}  // namespace
