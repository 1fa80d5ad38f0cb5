// Hostile inputs, through the library and through moire-img, from the table in
// tests/tools/hostile.txt that scripts/hostile.sh measures too: tiny files that declare huge
// images, a raster the file holds an eighth of, an endless comment, /dev/zero, /dev/urandom,
// a FIFO whose writer never stops nor closes, and standard input that never ends. Each must end,
// with the report (the library) or a one-line message naming the file and the reason (the program),
// and with a memory peak close to that of reading a tiny good file. Each run is a child process, so
// that its own peak is measured (getrusage of that child) and a run that hangs is stopped by an
// alarm and counted as a failure rather than stalling the suite.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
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
    }
    std::string good_;
};

// One line of tests/tools/hostile.txt (its header says what each field means).
struct HostileRun {
    std::string fault;
    std::vector<std::string> command;  // moire-img's arguments before IN OUT
    std::string input;                 // file, device, fifo or stdin
    std::string head, fill;
    std::int64_t count = 0;
    std::string status;  // "0", "1" or "*"
    std::string reason;
};

std::string trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return "";
    return std::string(text.substr(begin, text.find_last_not_of(" \t") - begin + 1));
}

// The field's bytes: \n, \xHH and \\ as in the table; anything else as it stands.
std::string unescaped(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
        } else if (text[i + 1] == 'n') {
            bytes += '\n';
            ++i;
        } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
            bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            bytes += text[i + 1];
            ++i;
        }
    }
    return bytes;
}

// The table's runs; a malformed line fails the test that reads it, naming the line.
std::vector<HostileRun> hostileRuns() {
    std::vector<HostileRun> runs;
    std::istringstream table(ReadBytes(MOIRE_SOURCE_DIR "/tests/tools/hostile.txt"));
    std::string line;
    for (int number = 1; std::getline(table, line); ++number) {
        if (trimmed(line).empty() || trimmed(line)[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '|');) fields.push_back(trimmed(cell));
        if (line.back() == '|') fields.emplace_back();
        if (fields.size() != 8) {
            ADD_FAILURE() << "hostile.txt line " << number << " has " << fields.size()
                          << " fields, not 8: " << line;
            continue;
        }
        HostileRun run{fields[0], {},        fields[2], unescaped(fields[3]), unescaped(fields[4]),
                       0,         fields[6], fields[7]};
        std::istringstream words(fields[1]);
        for (std::string word; words >> word;) run.command.push_back(word);
        if (!fields[5].empty()) run.count = std::stoll(fields[5]);
        runs.push_back(run);
    }
    return runs;
}

// Every run of the table, through the program and, where the input is a file, a device or a
// FIFO, through the library's reader the command uses: each ends, within a bounded memory peak
// beside the same reading of a tiny good file, with its status and reason. The program's
// message is one line naming the file; standard output gets nothing but the image.
TEST_F(Hostile, EveryInputEndsWithItsReasonAndBoundedMemory) {
    const std::vector<HostileRun> runs = hostileRuns();
    ASSERT_FALSE(runs.empty());

    for (const HostileRun& row : runs) {
        SCOPED_TRACE(row.fault + " (" + row.command.back() + ")");
        const std::string& command = row.command.back();
        std::string block = row.fill;
        while (!block.empty() && block.size() < (1u << 16)) block += block;
        std::string input = row.head;  // a device's path
        std::string fileBytes;
        if (row.input == "file") {
            fileBytes = row.head + std::string(static_cast<std::size_t>(row.count),
                                               row.fill.empty() ? '\0' : row.fill[0]);
            input = write("input", fileBytes);
        } else if (row.input == "fifo" || row.input == "stdin") {
            input = row.input == "fifo" ? path("fifo") : "-";
        } else {
            ASSERT_EQ(row.input, "device") << "no such input kind";
        }
        // The baselines: the same readings of a tiny good file, taken here because a child
        // process starts with this one's memory (under ASan that grows with every row, as
        // freed memory is held back).
        const Outcome libraryBase =
            inChild([&] { return moire::IMGOwner(IMGLoadPNM(good_.c_str())) ? 0 : 1; });
        const Outcome programBase =
            program({"load", good_, path("base.ppm")}, path("out"), path("err"));
        ASSERT_EQ(libraryBase.status, 0);
        ASSERT_EQ(programBase.status, 0);

        std::unique_ptr<EndlessFifo> fifo;
        const auto feed = [&] {
            if (row.input == "fifo") fifo = std::make_unique<EndlessFifo>(input, row.head, block);
        };

        // Through the library, in the reader the command uses (what parse reads from a device,
        // a FIFO or a pipe is the program's to bound, so those are left to the program).
        if (row.input != "stdin" && (command != "parse" || row.input == "file")) {
            feed();
            const std::string reasonFile = path("reason");
            const Outcome lib = inChild([&] {
                IMG* image = nullptr;
                if (command == "from-text") {
                    moire::Malloced<char[]> text(FIORead(input.c_str()));
                    image = IMGFromASCII(text.get());
                } else if (command == "parse") {
                    image = IMGParsePNMSized(
                        reinterpret_cast<const unsigned char*>(fileBytes.data()), fileBytes.size());
                } else {
                    image = IMGLoadPNM(input.c_str());
                }
                FIOWrite(IMGLastError(), reasonFile.c_str());
                return moire::IMGOwner(image) ? 0 : 1;
            });
            fifo.reset();
            EXPECT_TRUE(lib.ended) << "the library did not end within " << kHangSeconds << " s";
            EXPECT_LE(lib.peakKb, libraryBase.peakKb + kExtraPeakKb);
            if (row.status == "1") {
                EXPECT_EQ(lib.status, 1);
                EXPECT_NE(bytesOf(reasonFile).find(row.reason), std::string::npos)
                    << bytesOf(reasonFile);
            }
        }

        // Through the program.
        feed();
        std::unique_ptr<EndlessPipe> pipe;
        if (row.input == "stdin") pipe = std::make_unique<EndlessPipe>(row.head, block);
        std::vector<std::string> args = row.command;
        args.push_back(input);
        args.push_back(path("o.ppm"));
        fs::remove(path("o.ppm"));
        const Outcome run =
            program(args, path("out"), path("err"), pipe != nullptr ? pipe->In() : -1);
        fifo.reset();
        pipe.reset();
        const std::string err = bytesOf(path("err"));
        EXPECT_TRUE(run.ended) << "moire-img did not end within " << kHangSeconds << " s";
        EXPECT_LE(run.peakKb, programBase.peakKb + kExtraPeakKb);
        EXPECT_EQ(bytesOf(path("out")), "");
        if (row.status == "1") {
            EXPECT_EQ(run.status, 1);
            const std::string named = input == "-" ? "standard input" : input;
            EXPECT_EQ(err.rfind("moire-img: " + named + ": ", 0), 0u) << err;
            EXPECT_NE(err.find(row.reason), std::string::npos) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        } else if (row.status == "0") {
            EXPECT_EQ(run.status, 0) << err;
            moire::IMGOwner written(IMGLoadPNM(path("o.ppm").c_str()));
            ASSERT_TRUE(written);
            EXPECT_EQ(std::to_string(written->width) + " x " + std::to_string(written->height),
                      row.reason);
        } else {
            EXPECT_TRUE(run.status == 0 || run.status == 1) << err;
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
