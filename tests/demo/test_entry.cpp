// Runs the built program as a separate process.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/scratch.h"

namespace {

TEST(Entry, WithoutAVideoDriverTheProgramEndsWithOneLineAndStatusOne) {
    const std::filesystem::path program = MOIRE_BINARY_DIR "/moire";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the moire target first";
    const std::filesystem::path dir = ScratchFolder();
    const std::filesystem::path out = dir / "moire.out";
    const std::filesystem::path err = dir / "moire.err";
    // Single quotes keep spaces in the paths from splitting them, and the redirection from
    // /dev/null leaves the program no terminal to read from.
    const std::string command = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=nonexistent '" +
                                program.string() + "' >'" + out.string() + "' 2>'" + err.string() +
                                "' </dev/null";
    // std::system returns a wait status, not an exit code, so WEXITSTATUS has a meaning only once
    // WIFEXITED holds. The shell passes on the status of its last command; a failed cd could also
    // give 1, and the text check on errText tells the two apart.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string errText = ReadBytes(err);
    // The first newline must be the last byte, so there is one line and it is terminated. Empty
    // text passes here, since npos equals 0 - 1 in size_t; the prefix check below is what rejects
    // it.
    EXPECT_EQ(errText.find('\n'), errText.size() - 1) << errText;
    EXPECT_EQ(errText.rfind("moire: cannot set the 640x400 video mode: ", 0), 0u) << errText;
    EXPECT_EQ(ReadBytes(out), "");
}

// SIGINT and SIGTERM end the running demo through its tear-down and then by the signal itself,
// so a shell reports 130 and 143. The dummy driver, named by the caller, is honoured.
TEST(Entry, StopSignalsEndTheDemoByTheSignal) {
    const std::filesystem::path program = MOIRE_BINARY_DIR "/moire";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        // The rest of the environment is passed on: LD_LIBRARY_PATH may choose the SDL.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string path = program.string();
        // posix_spawn takes non-const argument pointers, hence the local string, which must
        // outlive the call.
        char* args[] = {path.data(), nullptr};
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // A signal ignored by the parent stays ignored across exec, as SIGINT is in a job that a
        // script started in the background. Resetting both to their defaults makes the result
        // independent of how the tests were launched.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        // The set of defaults is used only when this flag is given.
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, &attr, args, environ), 0);
        posix_spawnattr_destroy(&attr);
        // Let it get into its frame loop: a signal during set-up ends it after the first frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A program that caught the signal and then called exit(130) would look the same to a
        // shell but fail here, because WIFSIGNALED needs a real death by signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
    }
}

TEST(Entry, HelpIsAnsweredWithoutStartingTheDemo) {
    const std::filesystem::path program = MOIRE_BINARY_DIR "/moire";
    const std::filesystem::path out = ScratchPath("help.out");
    // No video driver: were the demo started, it would end with status 1.
    const std::string command = "SDL_VIDEODRIVER=nonexistent '" + program.string() + "' --help >'" +
                                out.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(out).rfind("Usage: moire [--fps N] [--window]\n", 0), 0u) << ReadBytes(out);
}

TEST(Entry, BadOptionsEndWithStatusTwoBeforeTheDemoStarts) {
    const std::filesystem::path program = MOIRE_BINARY_DIR "/moire";
    const std::filesystem::path err = ScratchPath("usage.err");
    // In turn: a number with a trailing letter, an option without its value, and an option that
    // does not exist.
    for (const char* args : {"--fps 61x", "--fps", "--full-screen"}) {
        SCOPED_TRACE(args);
        // The redirection truncates the file on each pass, so errText holds the message of this
        // run alone.
        const std::string command = "SDL_VIDEODRIVER=nonexistent '" + program.string() + "' " +
                                    args + " 2>'" + err.string() + "' </dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 2);
        const std::string errText = ReadBytes(err);
        EXPECT_EQ(errText.find('\n'), errText.size() - 1) << errText;
        EXPECT_EQ(errText.rfind("moire: ", 0), 0u) << errText;
        EXPECT_NE(errText.find("(see moire --help)"), std::string::npos) << errText;
    }
}

TEST(Entry, VersionIsAnsweredWithoutStartingTheDemo) {
    const std::filesystem::path program = MOIRE_BINARY_DIR "/moire";
    const std::filesystem::path out = ScratchPath("version.out");
    const std::string command = "SDL_VIDEODRIVER=nonexistent '" + program.string() +
                                "' --version >'" + out.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Only the start is compared, so a new version number does not break the test.
    EXPECT_EQ(ReadBytes(out).rfind("moire (moire) ", 0), 0u) << ReadBytes(out);
}

}  // namespace
