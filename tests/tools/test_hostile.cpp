// Hostile inputs, through the library and through moire-img: tiny files that declare huge
// images, a raster the file holds an eighth of, an endless comment, /dev/zero, /dev/urandom and
// a FIFO whose writer never stops nor closes. Each must end, with the report (the library) or a
// one-line message naming the file and the reason (the program), and with a memory peak close to
// that of reading a tiny good file. Each run is a child process, so that its own peak is
// measured (getrusage of that child) and a run that hangs is stopped by an alarm and counted as
// a failure rather than stalling the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/util/fio.h"
#include "moire/util/owners.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(MOIRE_BINARY_DIR) + "/moire-img";

// A run that takes this long has hung; the bounds that matter (a second, 64 MB) are measured
// by scripts/hostile.sh, not here, as the test machine may be busy.
constexpr unsigned kHangSeconds = 30;
// Memory a run may take beyond the same reading of a tiny good file.
constexpr long kExtraPeakKb = 64 * 1024;

struct Outcome {
    bool ended;  // exited by itself (not stopped by the alarm or a signal)
    int status;
    long peakKb;
    double seconds;
};

// Runs body in a child process and measures it; the child's exit status is body's result.
Outcome inChild(const std::function<int()>& body) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(kHangSeconds);
        std::_Exit(body());
    }
    int raw = 0;
    rusage usage{};
    wait4(pid, &raw, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {WIFEXITED(raw), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, usage.ru_maxrss, seconds};
}

// moire-img with args, its standard output and error going to out and err, its standard input
// the descriptor in (when not -1).
Outcome program(const std::vector<std::string>& args, const std::string& out,
                const std::string& err, int in = -1) {
    return inChild([&] {
        if (in >= 0 && dup2(in, 0) < 0) return 97;
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) return 99;
        execv(argv[0], argv.data());
        return 98;
    });
}

// A FIFO whose writer sends header bytes and then the same block over and over, never closing
// its end; the writer is stopped when the handle goes.
class EndlessFifo {
  public:
    EndlessFifo(const std::string& path, std::string head, std::string block) : path_(path) {
        fs::remove(path);
        if (mkfifo(path.c_str(), 0600) != 0) return;
        writer_ = fork();
        if (writer_ == 0) {
            const int fd = open(path.c_str(), O_WRONLY);
            if (fd < 0) std::_Exit(1);
            if (write(fd, head.data(), head.size()) < 0) std::_Exit(0);
            while (write(fd, block.data(), block.size()) > 0) {
            }
            // The reader has gone; keep the end open as a writer that never closes would.
            pause();
            std::_Exit(0);
        }
    }
    ~EndlessFifo() {
        if (writer_ > 0) {
            kill(writer_, SIGKILL);
            waitpid(writer_, nullptr, 0);
        }
        fs::remove(path_);
    }
    EndlessFifo(const EndlessFifo&) = delete;
    EndlessFifo& operator=(const EndlessFifo&) = delete;

  private:
    std::string path_;
    pid_t writer_ = -1;
};

// A pipe whose writer sends header bytes and then the same block over and over until the
// reading end is closed; the writer is stopped when the handle goes.
class EndlessPipe {
  public:
    EndlessPipe(std::string head, std::string block) {
        int ends[2];
        if (pipe(ends) != 0) return;
        writer_ = fork();
        if (writer_ == 0) {
            close(ends[0]);
            if (write(ends[1], head.data(), head.size()) < 0) std::_Exit(0);
            while (write(ends[1], block.data(), block.size()) > 0) {
            }
            std::_Exit(0);
        }
        close(ends[1]);
        in_ = ends[0];
    }
    ~EndlessPipe() {
        if (in_ >= 0) close(in_);
        if (writer_ > 0) {
            kill(writer_, SIGKILL);
            waitpid(writer_, nullptr, 0);
        }
    }
    EndlessPipe(const EndlessPipe&) = delete;
    EndlessPipe& operator=(const EndlessPipe&) = delete;
    int In() const { return in_; }

  private:
    int in_ = -1;
    pid_t writer_ = -1;
};

class Hostile : public ScratchTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built";
        good_ = write("good.pgm", "P5 2 1 255\n\x07\x08");
        goodText_ = write("good.txt", "IMG{\nP3\n1 1\n255\n1 2 3\n}\n");
    }
    std::string good_, goodText_;
};

std::string pnm(const char* magic, const char* maxval = "") {
    return std::string(magic) + "\n46340 46340\n" + maxval;
}

// The library: the reader fails once, with the reason recorded; the program: exit 1, one
// message naming the file and the reason, one report on standard output.
TEST_F(Hostile, EveryInputEndsWithItsReasonAndBoundedMemory) {
    std::string eighth = "P5\n12000 12000\n255\n";
    eighth.resize(eighth.size() + 12000 * 12000 / 8, '\x11');
    std::string comment = "P6\n# ";
    comment.resize(comment.size() + (3 << 20), 'x');
    const std::string budget = "exceeds the pixel budget";
    const std::string header = "no complete PNM header in the first 1 MiB";
    const struct {
        const char* name;
        std::string file;  // bytes of a regular file; empty: `device` is read instead
        std::string device;
        std::vector<std::string> commands;
        std::string reason;  // empty: the input may read or fail, it must only end
    } rows[] = {
        {"P6 46340 x 46340 in 19 bytes", pnm("P6", "255\n"), "", {"load", "parse"}, budget},
        {"P1 46340 x 46340", pnm("P1"), "", {"load", "parse"}, budget},
        {"P4 46340 x 46340", pnm("P4"), "", {"load", "parse"}, budget},
        {"P5 46340 x 46340", pnm("P5", "255\n"), "", {"load", "parse"}, budget},
        {"P2 46340 x 46340, maximum value 0", pnm("P2", "0\n"), "", {"load", "parse"}, budget},
        {"P3 46340 x 46340, maximum value 0", pnm("P3", "0\n"), "", {"load", "parse"}, budget},
        {"IMG text 46340 x 46340 in 23 bytes",
         "IMG{P3\n46340 46340\n255\n",
         "",
         {"from-text"},
         budget},
        {"a 12000 x 12000 greymap holding an eighth of its raster",
         eighth,
         "",
         {"load", "parse"},
         "bytes of a 12000 x 12000 raster"},
        {"an endless comment", comment, "", {"load", "parse"}, header},
        {"/dev/zero to the file reader", "", "/dev/zero", {"load"}, header},
        {"/dev/zero to parse: a NUL ends the header",
         "",
         "/dev/zero",
         {"parse"},
         "begins with a NUL byte"},
        {"/dev/urandom", "", "/dev/urandom", {"load", "parse"}, ""},
        {"a FIFO sending white space without end", "", "fifo-space", {"load"}, header},
        {"a FIFO sending a comment without end", "", "fifo-comment", {"load", "parse"}, header},
    };

    // The baselines: the same readings of a tiny good file and a tiny good text.
    const Outcome libraryBase =
        inChild([&] { return moire::IMGOwner(IMGLoadPNM(good_.c_str())) ? 0 : 1; });
    const Outcome programBase = program({"load", good_, path("o.ppm")}, path("out"), path("err"));
    ASSERT_EQ(libraryBase.status, 0);
    ASSERT_EQ(programBase.status, 0);

    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string input = row.device;
        if (!row.file.empty()) input = write("input", row.file);
        for (const std::string& command : row.commands) {
            SCOPED_TRACE(command);
            std::unique_ptr<EndlessFifo> fifo;
            const auto feed = [&] {
                if (row.device == "fifo-space") {
                    input = path("fifo");
                    fifo = std::make_unique<EndlessFifo>(input, "P5 ", std::string(4096, ' '));
                } else if (row.device == "fifo-comment") {
                    input = path("fifo");
                    fifo = std::make_unique<EndlessFifo>(input, "P6\n# ", std::string(4096, 'x'));
                }
            };

            // Through the library, in the reader the command uses (what parse reads from a
            // device is the program's to bound, so that one is left to the program).
            if (command != "parse" || !row.file.empty()) {
                feed();
                const std::string reasonFile = path("reason");
                const Outcome lib = inChild([&] {
                    IMG* image = nullptr;
                    if (command == "from-text") {
                        moire::Malloced<char[]> text(FIORead(input.c_str()));
                        image = IMGFromASCII(text.get());
                    } else if (command == "parse" && row.file.size() > 0) {
                        image = IMGParsePNMSized(
                            reinterpret_cast<const unsigned char*>(row.file.data()),
                            row.file.size());
                    } else {
                        image = IMGLoadPNM(input.c_str());
                    }
                    FIOWrite(IMGLastError(), reasonFile.c_str());
                    return moire::IMGOwner(image) ? 0 : 1;
                });
                fifo.reset();
                EXPECT_TRUE(lib.ended) << "the library did not end within " << kHangSeconds << " s";
                EXPECT_LE(lib.peakKb, libraryBase.peakKb + kExtraPeakKb);
                if (!row.reason.empty()) {
                    EXPECT_EQ(lib.status, 1);
                    EXPECT_NE(bytesOf(reasonFile).find(row.reason), std::string::npos)
                        << bytesOf(reasonFile);
                }
            }

            // Through the program.
            feed();
            const Outcome run = program({command, input, path("o.ppm")}, path("out"), path("err"));
            fifo.reset();
            const std::string err = bytesOf(path("err"));
            EXPECT_TRUE(run.ended) << "moire-img did not end within " << kHangSeconds << " s";
            EXPECT_LE(run.peakKb, programBase.peakKb + kExtraPeakKb);
            if (!row.reason.empty()) {
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(bytesOf(path("out")), "IMG error\n");
                EXPECT_EQ(err.rfind("moire-img: ", 0), 0u) << err;
                EXPECT_EQ(err.rfind("moire-img: " + input + ": ", 0), 0u) << err;
                EXPECT_NE(err.find(row.reason), std::string::npos) << err;
                EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
            } else {
                EXPECT_TRUE(run.status == 0 || run.status == 1) << err;
            }
        }
    }
}

// Standard input that never ends: the program copies only what the reader can use, so each
// run ends with the file reader's verdict on those bytes.
TEST_F(Hostile, EndlessStandardInputEnds) {
    const std::string zeros(1 << 16, '\0');
    const struct {
        const char* name;
        std::vector<std::string> args;  // "-" is the pipe
        std::string head, block;        // what the writer sends: head, then block for ever
        int status;
        std::string reason;     // for status 1
        std::string size = "";  // for status 0: the image's "WIDTH HEIGHT"
    } rows[] = {
        {"/dev/zero", {"load", "-"}, "", zeros, 1, "no complete PNM header in the first 1 MiB"},
        {"/dev/zero to parse", {"parse", "-"}, "", zeros, 1, "begins with a NUL byte"},
        {"an endless comment",
         {"load", "-"},
         "P6\n# ",
         std::string(4096, 'x'),
         1,
         "no complete PNM header in the first 1 MiB"},
        {"a header beyond the budget, then zeros",
         {"to-text", "-"},
         "P6 46340 46340 255\n",
         zeros,
         1,
         "exceeds the pixel budget"},
        {"a raw header, then zeros",
         {"--max-pixels", "1000000", "load", "-"},
         "P6 1000 1000 255\n",
         zeros,
         0,
         "",
         "1000 1000"},
        {"a raw header, then zeros, to parse",
         {"--max-pixels", "1000000", "parse", "-"},
         "P5 1000 1000 255\n",
         zeros,
         0,
         "",
         "1000 1000"},
        {"a plain raster, then zeros",
         {"load", "-"},
         "P2 2 2 255\n1 ",
         zeros,
         1,
         "a plain raster longer than 16 bytes a sample"},
        {"a whole plain raster, then other bytes",
         {"load", "-"},
         "P2 2 1 255\n7 9 ",
         "x",
         0,
         "",
         "2 1"},
    };
    const Outcome base = program({"load", good_, path("o.ppm")}, path("out"), path("err"));
    ASSERT_EQ(base.status, 0);
    // The written P6 file of the 2 x 1 image, less its size and raster.
    const std::size_t fixedText = bytesOf(path("o.ppm")).size() - 3 - 6;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = row.args;
        args.push_back(path("o.ppm"));
        fs::remove(path("o.ppm"));
        EndlessPipe pipe(row.head, row.block);
        const Outcome run = program(args, path("out"), path("err"), pipe.In());
        const std::string err = bytesOf(path("err"));
        EXPECT_TRUE(run.ended) << "moire-img did not end within " << kHangSeconds << " s";
        EXPECT_LE(run.peakKb, base.peakKb + kExtraPeakKb);
        EXPECT_EQ(run.status, row.status) << err;
        if (row.status == 1) {
            EXPECT_EQ(err.rfind("moire-img: standard input: ", 0), 0u) << err;
            EXPECT_NE(err.find(row.reason), std::string::npos) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        } else {
            const std::int64_t pixels =
                std::stoll(row.size) * std::stoll(row.size.substr(row.size.find(' ')));
            EXPECT_EQ(bytesOf(path("o.ppm")).size(), fixedText + row.size.size() + 3 * pixels);
        }
    }
}

// The budget set on the command line: an image one pixel beyond it is refused with the reason,
// one at it is written; "none" lifts it.
TEST_F(Hostile, MaxPixelsSetsTheBudget) {
    const std::string image = write("ten.pgm", "P5 5 2 255\n0123456789");
    const struct {
        std::vector<std::string> args;
        int status;
    } rows[] = {
        {{"--max-pixels", "10", "load", image, path("o.ppm")}, 0},
        {{"--max-pixels", "9", "load", image, path("o.ppm")}, 1},
        {{"--max-pixels", "9", "parse", image, path("o.ppm")}, 1},
        {{"--max-pixels", "none", "load", image, path("o.ppm")}, 0},
        {{"--max-pixels", "0", "load", image, path("o.ppm")}, 2},
        {{"--max-pixels", "ten", "load", image, path("o.ppm")}, 2},
        {{"--max-pixels"}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args[0] + " " + (row.args.size() > 1 ? row.args[1] : ""));
        const Outcome run = program(row.args, path("out"), path("err"));
        EXPECT_EQ(run.status, row.status) << bytesOf(path("err"));
        if (row.status == 1) {
            EXPECT_NE(bytesOf(path("err")).find("exceeds the pixel budget of 9"), std::string::npos)
                << bytesOf(path("err"));
        }
    }
}

}  // namespace
