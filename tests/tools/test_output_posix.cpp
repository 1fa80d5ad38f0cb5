// moire-img's output and what only POSIX systems have: stopped by SIGTERM, SIGINT or SIGHUP
// while reading from a FIFO or a pipe, it leaves the folder as it was; a new destination gets
// the permissions the umask gives a new file; a symbolic link stays and leads to the new file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/tools/output_fixture.h"

namespace {

using namespace outputtest;

using OutputOnPosix = Output;

// The size of the one temporary file in folder, once it has reached at least `bytes`; -1 when
// it has not after 20 s.
std::intmax_t grownTo(const fs::path& folder, std::uintmax_t bytes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(entry.path(), error);
            if (!error && entry.path().filename().string().rfind(".moire-tmp", 0) == 0 &&
                size >= bytes) {
                return static_cast<std::intmax_t>(size);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// Stopped while it waits for the rest of its input, with the destination's temporary file open
// beside it: the temporary file goes, the old destination stays, and the program ends by the
// signal. load from a FIFO (read in place) and from a pipe (copied to an unnamed file in
// $TMPDIR first), when it has written nothing yet; and a scale to 4096 x 4096 from a FIFO,
// once it has made half of its 48 MiB and handed blocks of it to its writing thread.
TEST_F(OutputOnPosix, ASignalLeavesTheFolderAsItWas) {
    const fs::path dest = out_ / "picture.ppm";
    const fs::path fifo = ScratchFolder() / "fifo";
    const struct {
        const char* name;
        std::vector<std::string> command;  // before IN OUT
        bool throughPipe;
        std::uintmax_t written;  // bytes in the temporary file before the signal
    } cases[] = {
        {"load from a FIFO", {"load"}, false, 0},
        {"load from a pipe", {"load"}, true, 0},
        // Half of the source makes rows 0 to 2047 of the 4096, 24 MiB.
        {"scale from a FIFO", {"scale", "4096", "4096"}, false, std::uintmax_t{8} << 20},
    };
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(strsignal(signal)) + ", " + c.name);
            WriteScratch("out/picture.ppm", "old");
            std::vector<std::string> args = c.command;
            args.push_back(c.throughPipe ? "-" : fifo.string());
            args.push_back(dest.string());
            Launch l = launch(args);
            if (c.throughPipe) {
                l.input = Launch::Input::Pipe;
            } else {
                fs::remove(fifo);
                ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            }
            Child child(program_, l);
            ASSERT_TRUE(child.started());
            const std::string sent = kHead + kHalf;
            int writer = -1;
            if (c.throughPipe) {
                ASSERT_TRUE(child.send(sent));
            } else {
                writer = open(fifo.c_str(), O_WRONLY);  // waits for the program to open it
                ASSERT_GE(writer, 0);
                ASSERT_EQ(::write(writer, sent.data(), sent.size()), ssize_t(sent.size()));
            }
            ASSERT_TRUE(outputStarted()) << "no temporary file appeared";
            ASSERT_GE(grownTo(out_, c.written), 0) << "the temporary file did not grow";
            child.signal(signal);
            const Ending end = child.wait();
            if (writer >= 0) close(writer);
            EXPECT_EQ(end.signal, signal) << end.status;
            EXPECT_EQ(namesIn(out_), std::vector<std::string>{"picture.ppm"});
            EXPECT_EQ(bytesOf(dest.string()), "old");
            EXPECT_TRUE(namesIn(tmp_).empty());
        }
    }
}

// The destination replaced gets the permissions a new file gets under the umask, not the old
// file's; a symbolic link stays and leads to the new file.
TEST_F(OutputOnPosix, PermissionsAreANewFilesAndLinksStay) {
    const std::string input = write("in.pgm", "P5 2 1 255\n\x07\x08");
    const std::string want = "P6\n2 1\n";
    const fs::path dest = out_ / "made.ppm";

    WriteScratch("out/made.ppm", "old");
    fs::permissions(dest, fs::perms::owner_read | fs::perms::owner_write);
    Launch l = launch({"load", input, dest.string()});
    l.umask = 027;
    ASSERT_EQ(Child(program_, l).wait().status, 0) << bytesOf(path("err"));
    EXPECT_EQ(bytesOf(dest.string()).rfind(want, 0), 0u);
    struct stat info;
    ASSERT_EQ(stat(dest.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(namesIn(out_), std::vector<std::string>{"made.ppm"});

    const fs::path link = out_ / "link.ppm";
    fs::create_symlink(dest, link);
    WriteScratch("out/made.ppm", "old");
    ASSERT_EQ(run({"load", input, link.string()}), 0) << bytesOf(path("err"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(bytesOf(dest.string()).rfind(want, 0), 0u);
    EXPECT_EQ(namesIn(out_), (std::vector<std::string>{"link.ppm", "made.ppm"}));
}

}  // namespace
