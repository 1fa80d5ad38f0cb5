// Hostile inputs through moire-img, from the table in tests/tools/hostile.txt: tiny files that
// declare huge images, a raster the file holds an eighth of, an endless comment, /dev/zero,
// /dev/urandom, a FIFO whose writer never stops nor closes, and standard input that never ends.
// Each run must end, with a one-line message naming the file and the reason, and with a memory
// peak close to that of reading a tiny good file; a run that hangs is ended and counted as a
// failure rather than stalling the suite. Each run's time and peak are printed beside the good
// file's, the figures bench/measure.sh keeps. On Windows the rows of files and standard input
// run; it has no such devices, nor FIFOs among its files. The library's own readings of the
// table are in test_hostile_library.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"
#include "tests/tools/hostile_table.h"

namespace {

namespace fs = std::filesystem;
using namespace hostile;

const std::string kProgram = BuiltProgram("moire-img");

class Hostile : public ScratchTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built";
        good_ = write("good.pgm", "P5 2 1 255\n\x07\x08");
    }

    // What a pipe's writer sends: head, then block over and over until the reader goes (with
    // no block, head and the pipe's end).
    struct Endless {
        std::string head, block;
    };

    // moire-img with args, standard output and error into out and err, within the time a run
    // that has not hung takes; standard input the endless pipe, when given.
    static Ending program(const std::vector<std::string>& args, const std::string& out,
                          const std::string& err, const Endless* in = nullptr) {
        Launch launch;
        launch.args = args;
        launch.out = out;
        launch.err = err;
        launch.seconds = kHangSeconds;
        if (in != nullptr) launch.input = Launch::Input::Pipe;
        Child child(kProgram, launch);
        std::thread writer;
        if (in != nullptr) {
            writer = std::thread([&child, in] {
                if (!child.send(in->head)) return;
                while (!in->block.empty() && child.send(in->block)) {
                }
                // With no fill the pipe ends after the head.
                if (in->block.empty()) child.closeInput();
            });
        }
        const Ending end = child.wait();
        // The program has ended: the writer's next send fails, if it had not already.
        if (writer.joinable()) writer.join();
        return end;
    }

    // One line of figures for a run: its wall time, its peak, its status and its first line on
    // standard error.
    static void print(const std::string& what, double seconds, const Ending& end,
                      const std::string& err) {
        std::printf("%6.2f s %8ld kB  exit %2d  %-38.38s %s\n", seconds, end.peakKb, end.status,
                    what.c_str(), err.substr(0, err.find('\n')).c_str());
    }

    std::string good_;
};

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Every run of the table through the program: each ends within a bounded memory peak beside the
// same reading of a tiny good file, with its status and reason. The message is one line naming
// the file; standard output gets nothing but the image.
TEST_F(Hostile, EveryInputEndsWithItsReasonAndBoundedMemory) {
    const std::vector<HostileRun> runs = hostileRuns();
    ASSERT_FALSE(runs.empty());

    for (const HostileRun& row : runs) {
        SCOPED_TRACE(row.fault + " (" + commandName(row) + ")");
        // The baseline, taken again for each row: a program's peak counts the memory of the test
        // process it was forked from, which grows with every row under ASan.
        Clock::time_point start = Clock::now();
        const Ending base = program({"load", good_, path("base.ppm")}, path("out"), path("err"));
        print("(a tiny good file)", secondsSince(start), base, "");
        ASSERT_EQ(base.status, 0);
        const std::string block = endlessBlock(row);
        std::string input = row.head;  // a device's path
        std::unique_ptr<EndlessFifo> fifo;
        if (row.input == "file") {
            input = write("input", fileBytes(row));
        } else if (row.input == "sparse") {
            input = write("input", row.head);
            fs::resize_file(input, static_cast<std::uintmax_t>(row.count));
        } else if (row.input == "stdin") {
            input = "-";
        } else if (row.input == "fifo") {
            input = path("fifo");
            fifo = std::make_unique<EndlessFifo>(input, row.head, block);
            if (!fifo->made()) continue;  // Windows
        } else {
            ASSERT_EQ(row.input, "device") << "no such input kind";
            if (!fs::exists(input)) continue;  // Windows
        }
        std::vector<std::string> args = row.command;
        args.push_back(input);
        args.push_back(path("o.ppm"));
        fs::remove(path("o.ppm"));
        const Endless endless{row.head, block};
        start = Clock::now();
        const Ending run =
            program(args, path("out"), path("err"), row.input == "stdin" ? &endless : nullptr);
        const double seconds = secondsSince(start);
        fifo.reset();
        const std::string err = TextFrom(path("err"));
        print(row.fault + " (" + commandName(row) + ")", seconds, run, err);
        EXPECT_FALSE(run.timedOut) << "moire-img did not end within " << kHangSeconds << " s";
        EXPECT_LE(run.peakKb, base.peakKb + kExtraPeakKb);
        EXPECT_EQ(bytesOf(path("out")), "");
        if (row.status == "1") {
            EXPECT_EQ(run.status, 1);
            // Nothing is left behind: neither the output nor its temporary file.
            EXPECT_FALSE(fs::exists(path("o.ppm")));
            for (const auto& entry : fs::directory_iterator(ScratchFolder())) {
                EXPECT_NE(entry.path().filename().string().rfind(".moire-tmp", 0), 0u)
                    << entry.path();
            }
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
        const Ending run = program(row.args, path("out"), path("err"));
        EXPECT_EQ(run.status, row.status) << TextFrom(path("err"));
        if (row.status == 1) {
            EXPECT_NE(TextFrom(path("err")).find("exceeds the pixel budget of 9"),
                      std::string::npos)
                << TextFrom(path("err"));
        }
    }
}

}  // namespace
