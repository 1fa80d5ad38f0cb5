// What the tests of moire-img's output share: the program started with its temporary folder
// ($TMPDIR, or TEMP on Windows) in the scratch folder's tmp/, its destinations in out/, and a
// look at what each folder holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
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

    // The size of the new file the program writes for a destination in out_, or -1 while it
    // has none: a named one beside the destination, or on Linux one without a name that the
    // program holds open (/proc shows its descriptor leading to "OUT/#INODE (deleted)").
    std::intmax_t newFileSize(const Child& child) const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(out_, error)) {
            if (entry.path().filename().string().rfind(".moire-tmp.", 0) != 0) continue;
            const std::uintmax_t size = fs::file_size(entry.path(), error);
            if (!error) return static_cast<std::intmax_t>(size);
        }
        const fs::path folder = fs::canonical(out_, error);
        const fs::path fds = fs::path("/proc") / std::to_string(child.id()) / "fd";
        for (const auto& entry : fs::directory_iterator(fds, error)) {
            const fs::path target = fs::read_symlink(entry.path(), error);
            if (error || target.parent_path() != folder) continue;
            const std::uintmax_t size = fs::file_size(entry.path(), error);  // the file's own
            if (!error) return static_cast<std::intmax_t>(size);
        }
        return -1;
    }

    // Waits until the program's new file has reached at least `bytes` (0: until it is made),
    // the sign that the program has started its output; false after 20 s.
    bool outputStarted(const Child& child, std::intmax_t bytes = 0) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (newFileSize(child) < bytes) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    const std::string program_ = BuiltProgram("moire-img");
    fs::path out_, tmp_;
};

}  // namespace outputtest
