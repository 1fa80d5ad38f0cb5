// The options moire-img and moire-shot both take are one definition: --max-pixels reads the
// same in both, "none" included, and bounds the images each of them makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace {

class SharedOptions : public ScratchTest {};

TEST_F(SharedOptions, MaxPixelsReadsAlikeInBothTools) {
    const std::string image = write("two.pgm", "P2 2 1 255 7 9\n");  // 2 pixels
    const struct {
        const char* value;
        int img;   // moire-img load of a 2-pixel image
        int shot;  // moire-shot of a 640 x 400 frame
    } rows[] = {
        {"none", 0, 0},
        {"268435456", 0, 0},
        {"256000", 0, 0},
        {"255999", 0, 1},  // the frame is
                           // beyond it, the
                           // font within
        {"2", 0, 1},
        {"1", 1, 1},
        {"0", 2, 2},
        {"-1", 2, 2},
        {"ten", 2, 2},
        {"None", 2, 2},
        {"none ", 2, 2},
        {"", 2, 2},
    };
    const struct {
        const char* program;
        std::vector<std::string> args;  // the option comes first
    } tools[] = {
        {"moire-img", {"load", image, path("out.ppm")}},
#ifdef MOIRE_HAVE_SHOT
        {"moire-shot",
         {"--frame", "0", "--palette", "0", "--out", path("out.ppm"), "--font",
          MOIRE_SOURCE_DIR "/data/font8x8.ppm"}},  // 128 x 64
#endif
    };
    for (const auto& tool : tools) {
        const std::string program = BuiltProgram(tool.program);
        ASSERT_TRUE(std::filesystem::exists(program)) << program << " is not built";
        // What the tool writes without the option: no budget changes a picture within it.
        std::vector<std::string> args = tool.args;
        ASSERT_EQ(RunProgram(program, args, "", path("stdout"), path("err")).status, 0)
            << TextFrom(path("err"));
        const std::string unbounded = bytesOf(path("out.ppm"));
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(tool.program) + " --max-pixels '" + row.value + "'");
            std::filesystem::remove(path("out.ppm"));
            args = tool.args;
            args.insert(args.begin(), {"--max-pixels", row.value});
            const int status = RunProgram(program, args, "", path("stdout"), path("err")).status;
            const std::string err = TextFrom(path("err"));
            EXPECT_EQ(status, std::string(tool.program) == "moire-img" ? row.img : row.shot) << err;
            if (status == 0) {
                EXPECT_EQ(bytesOf(path("out.ppm")), unbounded);
                EXPECT_EQ(err, "");
            } else {
                EXPECT_FALSE(std::filesystem::exists(path("out.ppm")));
            }
            if (status == 2) {
                const std::string reason =
                    ": invalid value '" + std::string(row.value) + "' for --max-pixels\nusage: ";
                EXPECT_EQ(err.rfind(tool.program, 0), 0u) << err;
                EXPECT_EQ(err.find(reason), std::string_view(tool.program).size()) << err;
            }
        }
    }
}

}  // namespace
