// moire-shot run as a separate process, for the tests of the tool and for those that hold the
// demo's own frames against it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace shottest {

struct Result {
    int status = -1;
    std::string out, err;
};

// The built program.
inline const std::string& Program() {
    static const std::string program = BuiltProgram("moire-shot");
    return program;
}

// Runs the tool (the built one unless another copy is named) in dir with the arguments.
inline Result Shoot(const std::vector<std::string>& args,
                    const std::filesystem::path& dir = MOIRE_BINARY_DIR,
                    const std::filesystem::path& program = Program()) {
    const std::filesystem::path tmp = ScratchFolder();
    Launch launch;
    launch.args = args;
    launch.folder = dir.string();
    launch.out = (tmp / "shot.out").string();
    launch.err = (tmp / "shot.err").string();
    Result r;
    r.status = Child(program.string(), launch).wait().status;
    r.out = ReadBytes(tmp / "shot.out");
    r.err = TextFrom((tmp / "shot.err").string());
    return r;
}

class MoireShot : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(Program())) << "build moire-shot first";
    }
};

}  // namespace shottest
