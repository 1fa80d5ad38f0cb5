// Hostile inputs through the library's readers, from the table in tests/tools/hostile.txt (the
// program's runs are in test_hostile.cpp): each reading, in the reader the row's command uses,
// ends with the report and a memory peak close to that of reading a tiny good file. Each runs
// in a forked child, so that its own peak is measured (getrusage of that child) and a reading
// that hangs is stopped by an alarm and counted as a failure rather than stalling the suite.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/util/fio.h"
#include "moire/util/owners.h"
#include "tests/support/process.h"
#include "tests/support/scratch.h"
#include "tests/tools/hostile_table.h"

namespace {

using namespace hostile;

struct Outcome {
    bool ended;  // exited by itself (not stopped by the alarm or a signal)
    int status;
    long peakKb;
};

// Runs body in a child process and measures it; the child's exit status is body's result.
Outcome inChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(kHangSeconds);
        std::_Exit(body());
    }
    int raw = 0;
    rusage usage{};
    wait4(pid, &raw, 0, &usage);
    return {WIFEXITED(raw), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, usage.ru_maxrss};
}

using HostileLibrary = ScratchTest;

// Every run of the table whose input is a file, a device or a FIFO, through the reader the
// command uses over a stream of the input, as the program reads it, and for parse and
// from-text of a file also over its bytes in memory: each ends, within a bounded memory peak,
// with its report.
TEST_F(HostileLibrary, EveryInputEndsWithItsReportAndBoundedMemory) {
    const std::vector<HostileRun> runs = hostileRuns();
    ASSERT_FALSE(runs.empty());
    const std::string good = write("good.pgm", "P5 2 1 255\n\x07\x08");

    for (const HostileRun& row : runs) {
        const std::string command = commandName(row);
        if (row.input == "stdin") continue;
        SCOPED_TRACE(row.fault + " (" + command + ")");
        std::string input = row.head;  // a device's path
        const std::string bytes = row.input == "file" ? fileBytes(row) : "";
        if (row.input == "file") input = write("input", bytes);
        if (row.input == "sparse") {
            input = write("input", row.head);
            ASSERT_EQ(truncate(input.c_str(), static_cast<off_t>(row.count)), 0);
        }
        std::unique_ptr<EndlessFifo> fifo;
        if (row.input == "fifo") {
            input = path("fifo");
            fifo = std::make_unique<EndlessFifo>(input, row.head, endlessBlock(row));
            ASSERT_TRUE(fifo->made());
        }
        // The baseline, taken here because a child process starts with this one's memory (under
        // ASan that grows with every row, as freed memory is held back).
        const Outcome base =
            inChild([&] { return moire::IMGOwner(IMGLoadPNM(good.c_str())) ? 0 : 1; });
        ASSERT_EQ(base.status, 0);

        const std::string reasonFile = path("reason");
        for (const bool inMemory : {false, true}) {
            const bool hasMemoryForm = command == "parse" || command == "from-text";
            if (inMemory && (row.input != "file" || !hasMemoryForm)) continue;
            SCOPED_TRACE(inMemory ? "in memory" : "from a stream");
            const Outcome lib = inChild([&] {
                IMG* image = nullptr;
                const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
                moire::FileOwner stream(inMemory ? nullptr : std::fopen(input.c_str(), "rb"));
                if (stream) std::setvbuf(stream.get(), nullptr, _IONBF, 0);
                if (command == "from-text") {
                    image = inMemory ? IMGFromASCII(bytes.c_str())
                                     : IMGRowsImage(IMGTextRowsRead(stream.get()));
                } else if (command == "parse") {
                    image = inMemory ? IMGParsePNMSized(data, bytes.size())
                                     : IMGRowsImage(IMGPNMRowsParseStream(stream.get()));
                } else {
                    image = IMGReadPNM(stream.get());
                }
                FIOWrite(IMGLastError(), reasonFile.c_str());
                return moire::IMGOwner(image) ? 0 : 1;
            });
            EXPECT_TRUE(lib.ended) << "the library did not end within " << kHangSeconds << " s";
            EXPECT_LE(lib.peakKb, base.peakKb + kExtraPeakKb);
            if (row.status == "1") {
                EXPECT_EQ(lib.status, 1);
                EXPECT_NE(bytesOf(reasonFile).find(row.reason), std::string::npos)
                    << bytesOf(reasonFile);
            }
        }
    }
}

}  // namespace
