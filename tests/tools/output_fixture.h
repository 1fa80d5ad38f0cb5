// What the tests of moire-img's output share: the program started with its temporary folder
// ($TMPDIR, or TEMP on Windows) in the scratch folder's tmp/, its destinations in out/, and a
// look at what each folder holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/scratch.h"

namespace outputtest {

namespace fs = std::filesystem;

// The names in a folder, sorted.
inline std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A PNM header whose raster is still to come, then half of that raster: what a slow writer
// has sent when the program is stopped.
inline const std::string kHead = "P6 512 512 255\n";
inline const std::string kHalf(512 * 256 * 3, '\x40');

class Output : public ScratchTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(program_)) << program_ << " is not built";
        out_ = ScratchFolder() / "out";
        tmp_ = ScratchFolder() / "tmp";
        fs::create_directories(out_);
        fs::create_directories(tmp_);
    }

    // moire-img with args, its temporary folder tmp_, standard output and error into files.
    Launch launch(const std::vector<std::string>& args) const {
        Launch l;
        l.args = args;
        l.out = path("stdout");
        l.err = path("err");
        l.environment = TemporaryFolderIs(tmp_.string());
        return l;
    }

    // Runs moire-img to its end; its exit status.
    int run(const std::vector<std::string>& args) const {
        return Child(program_, launch(args)).wait().status;
    }

    // Waits until out_ holds a temporary file beside the destination, the sign that the
    // program has started its output; false after 20 s.
    bool outputStarted() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (namesIn(out_).size() < 2 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return namesIn(out_).size() == 2;
    }

    const std::string program_ = BuiltProgram("moire-img");
    fs::path out_, tmp_;
};

}  // namespace outputtest
