// Stands in on Windows for ../test_output_posix.cpp: POSIX signals, the file size limit, FIFOs,
// permission bits, owners, the umask, symbolic links and process limits, which Windows does not
// have in that form. Ctrl+C and the whole-or-nothing destination are tested on Windows too, by
// ../test_output.cpp; what Windows has in the place of permission bits, the read-only
// attribute, is tested here.
#include <cerrno>
#include <cstring>

#include "tests/tools/output_fixture.h"

namespace {

using namespace outputtest;

TEST(OutputOnPosix, PosixSignalsFifosPermissionsAndLinks) {
    GTEST_SKIP() << "signals, FIFOs, permission bits, owners, symbolic links and process limits "
                    "are POSIX's; Ctrl+C and the destination are tested by test_output.cpp";
}

// A read-only file is refused, status 1 with the reason, and stays as it was; once writable it
// is replaced. It is refused before anything is read: a missing input is not even looked for.
TEST_F(Output, AReadOnlyFileIsRefused) {
    const std::string input = write("in.pgm", "P5 2 1 255\n\x07\x08");
    const fs::path dest = out_ / "kept.ppm";
    WriteScratch("out/kept.ppm", "old");
    fs::permissions(dest, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(run({"load", input, dest.string()}), 1);
    EXPECT_EQ(TextFrom(path("err")),
              "moire-img: " + dest.string() + ": " + std::strerror(EACCES) + "\n");
    EXPECT_EQ(bytesOf(dest.string()), "old");
    EXPECT_EQ(namesIn(out_), std::vector<std::string>{"kept.ppm"});
    EXPECT_TRUE(namesIn(tmp_).empty());
    EXPECT_EQ(run({"load", path("missing.pgm"), dest.string()}), 1);
    EXPECT_EQ(TextFrom(path("err")),
              "moire-img: " + dest.string() + ": " + std::strerror(EACCES) + "\n");

    fs::permissions(dest, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(run({"load", input, dest.string()}), 0) << TextFrom(path("err"));
    EXPECT_EQ(bytesOf(dest.string()).rfind("P6\n", 0), 0u);
}

}  // namespace
