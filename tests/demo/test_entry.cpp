// Runs the built program as a separate process: how it ends before the demo starts, and when
// the demo cannot start. Its stop signals, which only POSIX has, are in test_entry_posix.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace {

const std::string kProgram = BuiltProgram("moire");

// The program run with args and no video driver it can use: were the demo started, it would
// end with status 1 and the video mode's reason.
WrappedRun runWithoutVideo(const std::vector<std::string>& args) {
    Launch launch;
    launch.args = args;
    launch.folder = ScratchFolder().string();
    launch.environment = {{"SDL_VIDEODRIVER", "nonexistent"}};
    return RunWrapped(kProgram, ScratchFolder().string(), launch);
}

// One line, ended by the line feed.
bool oneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST(Entry, WithoutAVideoDriverTheProgramEndsWithOneLineAndStatusOne) {
    const WrappedRun run = runWithoutVideo({});
    EXPECT_EQ(run.ending.status, 1);
    EXPECT_TRUE(oneLine(run.err)) << run.err;
    EXPECT_EQ(run.err.rfind("moire: cannot set the 640x400 video mode: ", 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(Entry, HelpAndVersionAreAnsweredWithoutStartingTheDemo) {
    const struct {
        const char* option;
        const char* starts;
    } answers[] = {
        {"--help",
         "Usage: moire [--fps N] [--window] [--scale N|fit] [--palette P] [--terminal]\n"},
        {"--version", "moire (moire) "},
    };
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.option);
        const WrappedRun run = runWithoutVideo({answer.option});
        EXPECT_EQ(run.ending.status, 0);
        EXPECT_EQ(run.out.rfind(answer.starts, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(Entry, BadOptionsEndWithStatusTwoBeforeTheDemoStarts) {
    const std::vector<std::vector<std::string>> cases = {
        {"--fps", "61x"}, {"--fps"}, {"--full-screen"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args.back() : ""));
        const WrappedRun run = runWithoutVideo(args);
        EXPECT_EQ(run.ending.status, 2);
        EXPECT_TRUE(oneLine(run.err)) << run.err;
        EXPECT_EQ(run.err.rfind("moire: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("(see moire --help)"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
