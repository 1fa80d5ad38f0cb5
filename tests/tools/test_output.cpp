// Where moire-img's output goes: a file is made beside its destination and put in its place in
// one step when it is whole, so that a failed, refused or interrupted run leaves the folder as
// it was (the destination's old content included) and nothing in $TMPDIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(MOIRE_BINARY_DIR) + "/moire-img";

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class Output : public ScratchTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built";
        out_ = ScratchFolder() / "out";
        tmp_ = ScratchFolder() / "tmp";
        fs::create_directories(out_);
        fs::create_directories(tmp_);
    }

    // Starts moire-img with args, $TMPDIR at tmp_, the given umask, standard input from the
    // descriptor in (or /dev/null) and its other streams to files; the child's id.
    pid_t start(const std::vector<std::string>& args, int in = -1, mode_t mask = 022) const {
        const std::string err = path("err");
        const pid_t pid = fork();
        if (pid == 0) {
            if (in < 0) in = open("/dev/null", O_RDONLY);
            const int o = open(path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
                std::_Exit(99);
            setenv("TMPDIR", tmp_.c_str(), 1);
            umask(mask);
            std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            std::_Exit(98);
        }
        return pid;
    }

    // Waits for the child; its raw wait status.
    static int finish(pid_t pid) {
        int raw = 0;
        waitpid(pid, &raw, 0);
        return raw;
    }

    int run(const std::vector<std::string>& args, mode_t mask = 022) const {
        const int raw = finish(start(args, -1, mask));
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    fs::path out_, tmp_;
};

// A PNM header whose raster is still to come, then half of that raster: what a slow writer
// has sent when the program is stopped.
const std::string kHead = "P6 512 512 255\n";
const std::string kHalf(512 * 256 * 3, '\x40');

// Stopped while it waits for the rest of its input, with the destination's temporary file open
// beside it: the temporary file goes, the old destination stays, and the program ends by the
// signal. From a FIFO (read in place) and from a pipe (copied to an unnamed file in $TMPDIR).
TEST_F(Output, ASignalLeavesTheFolderAsItWas) {
    const fs::path dest = out_ / "picture.ppm";
    const fs::path fifo = ScratchFolder() / "fifo";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const bool throughPipe : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (throughPipe ? ", pipe" : ", FIFO"));
            WriteScratch("out/picture.ppm", "old");
            int ends[2] = {-1, -1};
            pid_t pid;
            if (throughPipe) {
                ASSERT_EQ(pipe(ends), 0);
                pid = start({"load", "-", dest.string()}, ends[0]);
                close(ends[0]);
            } else {
                fs::remove(fifo);
                ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
                pid = start({"load", fifo.string(), dest.string()});
                ends[1] = open(fifo.c_str(), O_WRONLY);  // waits for the program to open it
            }
            ASSERT_GE(ends[1], 0);
            const std::string sent = kHead + kHalf;
            ASSERT_EQ(::write(ends[1], sent.data(), sent.size()), ssize_t(sent.size()));
            // The temporary file is there once the program has started its output.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (namesIn(out_).size() < 2 && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_EQ(namesIn(out_).size(), 2u) << "no temporary file appeared";
            kill(pid, signal);
            const int raw = finish(pid);
            close(ends[1]);
            EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal) << raw;
            EXPECT_EQ(namesIn(out_), std::vector<std::string>{"picture.ppm"});
            EXPECT_EQ(bytesOf(dest.string()), "old");
            EXPECT_TRUE(namesIn(tmp_).empty());
        }
    }
}

// A whole run replaces the destination in one step, with the permissions a new file gets;
// a symbolic link stays and leads to the new file; a refused input leaves the folder as it was.
TEST_F(Output, TheDestinationIsReplacedWhole) {
    const std::string input = write("in.pgm", "P5 2 1 255\n\x07\x08");
    const std::string want = "P6\n2 1\n";
    const fs::path dest = out_ / "made.ppm";

    WriteScratch("out/made.ppm", "old");
    fs::permissions(dest, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(run({"load", input, dest.string()}, 027), 0) << bytesOf(path("err"));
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

    const std::string bad = write("bad.pnm", "P9 1 1\n");
    WriteScratch("out/made.ppm", "old");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"load", bad, dest.string()},
          {"scale", "0", "1", input, dest.string()},
          {"from-text", bad, dest.string()}}) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(run(args), 1);
        EXPECT_EQ(bytesOf(dest.string()), "old");
        EXPECT_EQ(namesIn(out_), (std::vector<std::string>{"link.ppm", "made.ppm"}));
    }
    EXPECT_TRUE(namesIn(tmp_).empty());
}

}  // namespace
