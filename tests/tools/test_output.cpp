// Where moire-img's output goes: a file is made beside its destination and put in its place in
// one step when it is whole, so that a failed, refused or interrupted run leaves the folder as
// it was (the destination's old content included) and nothing in the temporary folder. The
// POSIX signals, FIFOs, permissions and links are in test_output_posix.cpp.
#include <csignal>

#include "tests/tools/output_fixture.h"

namespace {

using namespace outputtest;

// Interrupted (Ctrl+C) while it waits for the rest of its input from a pipe, with the
// destination's temporary file open beside it: the temporary file goes, the old destination
// stays, and the program ends as the interrupt ends it.
TEST_F(Output, AnInterruptLeavesTheFolderAsItWas) {
    const fs::path dest = out_ / "picture.ppm";
    WriteScratch("out/picture.ppm", "old");
    Launch l = launch({"load", "-", dest.string()});
    l.input = Launch::Input::Pipe;
    l.interruptible = true;
    Child child(program_, l);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.send(kHead + kHalf));
    ASSERT_TRUE(outputStarted(child)) << "no new file was made";
    child.interrupt();
    const Ending end = child.wait();
    EXPECT_TRUE(EndedBy(end, SIGINT)) << end.status << " " << end.signal;
    EXPECT_EQ(namesIn(out_), std::vector<std::string>{"picture.ppm"});
    EXPECT_EQ(bytesOf(dest.string()), "old");
    EXPECT_TRUE(namesIn(tmp_).empty());
}

// A whole run replaces the destination; a refused input leaves the folder as it was.
TEST_F(Output, TheDestinationIsReplacedWholeOrNotAtAll) {
    const std::string input = write("in.pgm", "P5 2 1 255\n\x07\x08");
    const fs::path dest = out_ / "made.ppm";

    WriteScratch("out/made.ppm", "old");
    ASSERT_EQ(run({"load", input, dest.string()}), 0) << bytesOf(path("err"));
    const std::string made = bytesOf(dest.string());
    EXPECT_EQ(made.rfind("P6\n2 1\n", 0), 0u) << made;
    EXPECT_EQ(made.substr(made.size() - 6), "\x07\x07\x07\x08\x08\x08");
    EXPECT_EQ(namesIn(out_), std::vector<std::string>{"made.ppm"});

    const std::string bad = write("bad.pnm", "P9 1 1\n");
    WriteScratch("out/made.ppm", "old");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"load", bad, dest.string()},
          {"scale", "0", "1", input, dest.string()},
          {"from-text", bad, dest.string()}}) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(run(args), 1);
        EXPECT_EQ(bytesOf(dest.string()), "old");
        EXPECT_EQ(namesIn(out_), std::vector<std::string>{"made.ppm"});
    }
    EXPECT_TRUE(namesIn(tmp_).empty());
}

}  // namespace
