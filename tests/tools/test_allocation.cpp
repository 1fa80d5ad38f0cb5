// Every allocation of the tools' main paths failing in turn: each command is run once by its
// probe build (probe.cpp) to count the allocations it makes, then once for every k with the
// k-th failing, alone and with every later one (as when memory has run out for good), and with
// both kinds of new file (unnamed, and named as where the file system has no unnamed ones).
// Each run must end by itself with status 1, exactly one line "TOOL: ..." on standard error,
// the destination as it was, nothing beside it or in the temporary folder and nothing on
// standard output; or with status 0 and exactly what the run without failures made. Never an
// abort, a crash or a wrong picture with status 0.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/writers.h"
#include "moire/util/owners.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"
#include "tests/support/system.h"
#include "tests/tools/output_fixture.h"

namespace {

namespace fs = std::filesystem;
using outputtest::namesIn;

struct ToolCase {
    const char* name;
    const char* tool;               // "moire-img" or "moire-shot"
    std::vector<std::string> args;  // @in.ppm, @in.txt and @font name the inputs, @out the output
    bool toStdout;                  // the output is standard output (else the file @out)
    bool fromStdin = false;         // in.ppm reaches the program through a pipe
};

void PrintTo(const ToolCase& c, std::ostream* out) {
    *out << c.name;
}

const ToolCase kCases[] = {
    {"load", "moire-img", {"load", "@in.ppm", "@out"}, false},
    {"load to standard output", "moire-img", {"load", "@in.ppm", "-"}, true},
    {"load from a pipe", "moire-img", {"load", "-", "@out"}, false, true},
    {"parse", "moire-img", {"parse", "@in.ppm", "@out"}, false},
    {"scale", "moire-img", {"scale", "97", "21", "@in.ppm", "@out"}, false},
    {"rotate", "moire-img", {"rotate", "640", "@in.ppm", "@out"}, false},
    {"to-text", "moire-img", {"to-text", "@in.ppm", "@out"}, false},
    {"from-text", "moire-img", {"from-text", "@in.txt", "@out"}, false},
    {"line", "moire-img", {"line", "-3", "5", "300", "-40"}, true},
    {"one frame",
     "moire-shot",
     {"--frame", "7", "--palette", "1", "--font", "@font", "--out", "@out"},
     false},
    // Four frames, 3 MiB: blocks reach the writing thread before the end.
    {"frames",
     "moire-shot",
     {"--frames", "0:3", "--palette", "2", "--font", "@font", "--out", "@out"},
     false},
    {"frames to standard output",
     "moire-shot",
     {"--frames", "5:6", "--palette", "0", "--font", "@font", "--out", "-"},
     true},
};

class Allocation : public ScratchTest, public testing::WithParamInterface<ToolCase> {
  protected:
    void SetUp() override {
        program_ = BuiltProgram(std::string(GetParam().tool) + "-probe");
        ASSERT_TRUE(fs::exists(program_)) << program_ << " is not built";
        out_ = ScratchFolder() / "out";
        tmp_ = ScratchFolder() / "tmp";
        fs::create_directories(out_);
        fs::create_directories(tmp_);
        // A picture with a different colour in every pixel, and its IMG text.
        moire::IMGOwner image(IMGNewSized(48, 40));
        ASSERT_NE(image, nullptr);
        for (std::int32_t i = 0; i < 48 * 40; ++i) {
            image->pixels[i] = static_cast<std::uint32_t>(i) * 0x010307u;
        }
        ASSERT_TRUE(IMGSavePPM(image.get(), path("in.ppm").c_str()));
        moire::Malloced<char[]> text(IMGToASCII(image.get()));
        ASSERT_NE(text, nullptr);
        write("in.txt", text.get());
    }

    struct Run {
        Ending ending;
        std::string output;  // the destination's bytes, or standard output's
        std::string err;
    };

    // One run of the case with the probe's settings; the destination holds "old" before it.
    Run run(const std::vector<std::pair<std::string, std::string>>& probe) const {
        const ToolCase& c = GetParam();
        const std::string dest = (out_ / "result").string();
        WriteScratch("out/result", "old");
        Launch launch;
        for (const std::string& arg : c.args) {
            if (arg == "@out") {
                launch.args.push_back(dest);
            } else if (arg == "@font") {
                launch.args.push_back(MOIRE_SOURCE_DIR "/data/font8x8.ppm");
            } else if (arg.rfind('@', 0) == 0) {
                launch.args.push_back(path(arg.substr(1)));
            } else {
                launch.args.push_back(arg);
            }
        }
        launch.out = path("stdout");
        launch.err = path("err");
        launch.environment = TemporaryFolderIs(tmp_.string());
        launch.environment.insert(launch.environment.end(), probe.begin(), probe.end());
        launch.input = c.fromStdin ? Launch::Input::Pipe : Launch::Input::Null;
        launch.seconds = 60;
        Child child(program_, launch);
        if (c.fromStdin) {
            // A program that has already failed reads no more: what it did not take is lost.
            child.send(bytesOf(path("in.ppm")));
            child.closeInput();
        }
        Run r;
        r.ending = child.wait();
        r.output = bytesOf(c.toStdout ? path("stdout") : dest);
        r.err = TextFrom(path("err"));
        return r;
    }

    std::string program_;
    fs::path out_, tmp_;
};

TEST_P(Allocation, EveryFailureEndsCleanly) {
    const ToolCase& c = GetParam();
    const std::string prefix = std::string(c.tool) + ": ";
    for (const char* named : {"0", "1"}) {
        // Elsewhere every new file has a name: the second way would be the first again.
        if (named == std::string("0") && !HasUnnamedFiles()) continue;
        SCOPED_TRACE(std::string("named files only: ") + named);
        const std::string countFile = path("count");
        const Run whole = run({{"MOIRE_PROBE_NAMED", named}, {"MOIRE_PROBE_COUNT", countFile}});
        ASSERT_EQ(whole.ending.status, 0) << whole.err;
        ASSERT_EQ(whole.err, "");
        ASSERT_NE(whole.output, "old");
        const long long count = std::atoll(bytesOf(countFile).c_str());
        ASSERT_GT(count, 0) << "the probe counted no allocation";
        int failed = 0;
        for (const char* mode : {"MOIRE_PROBE_FAIL_AT", "MOIRE_PROBE_FAIL_FROM"}) {
            for (long long k = 1; k <= count + 1; ++k) {
                SCOPED_TRACE(std::string(mode) + "=" + std::to_string(k) + " of " +
                             std::to_string(count));
                const Run r = run({{"MOIRE_PROBE_NAMED", named}, {mode, std::to_string(k)}});
                ASSERT_FALSE(r.ending.timedOut);
                ASSERT_EQ(r.ending.signal, 0) << "ended by a signal";
                if (r.ending.status == 0) {
                    EXPECT_EQ(r.err, "");
                    EXPECT_TRUE(r.output == whole.output) << "status 0 with another output";
                } else {
                    ++failed;
                    ASSERT_EQ(r.ending.status, 1) << r.err;
                    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
                    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "not one line: " << r.err;
                    EXPECT_EQ(r.output, c.toStdout ? "" : "old");
                }
                EXPECT_EQ(namesIn(out_), std::vector<std::string>{"result"});
                EXPECT_TRUE(namesIn(tmp_).empty());
                if (HasFailure()) return;
            }
        }
        // The failures reached the program.
        EXPECT_GT(failed, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, Allocation, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ToolCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

}  // namespace
