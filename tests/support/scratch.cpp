#include "tests/support/scratch.h"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What the running test has made that must go when it ends.
struct TestState {
    fs::path folder;  // empty until the test asks for it
    std::vector<std::function<void()>> atEnd;
};

TestState& Current() {
    static TestState state;
    return state;
}

fs::path ProcessFolder() {
    return fs::path(testing::TempDir()) / ("moire-" + std::to_string(::getpid()));
}

// Keeps a name usable as one path element: parameterised tests carry '/' in their names.
std::string FileNameOf(std::string name) {
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '_';
    }
    return name;
}

// Empties the scratch folder of a passed test and runs what was left for the test's end.
class TestEnd : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& info) override {
        TestState& state = Current();
        auto atEnd = std::move(state.atEnd);
        state.atEnd.clear();
        for (auto& f : atEnd) f();
        if (state.folder.empty()) return;
        if (info.result()->Passed()) {
            std::error_code ignored;
            fs::remove_all(state.folder, ignored);
        } else {
            std::cout << "Scratch folder kept: " << state.folder.string() << '\n';
        }
        state.folder.clear();
    }

    // The process's own folder goes too when no failed test left anything in it.
    void OnTestProgramEnd(const testing::UnitTest&) override {
        std::error_code ignored;
        fs::remove(ProcessFolder(), ignored);
    }
};

}  // namespace

// Installed by the test programs' main before the tests run.
void InstallTestEnd() {
    testing::UnitTest::GetInstance()->listeners().Append(new TestEnd);
}

fs::path ScratchFolder() {
    TestState& state = Current();
    if (state.folder.empty()) {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        const std::string test = info != nullptr
                                     ? std::string(info->test_suite_name()) + "." + info->name()
                                     : std::string("outside-a-test");
        state.folder = ProcessFolder() / FileNameOf(test);
        // A failed test of an earlier process with the same id kept its folder: process ids
        // come round again (under Wine the same few every time), and a test must start empty.
        std::error_code ignored;
        fs::remove_all(state.folder, ignored);
        fs::create_directories(state.folder);
    }
    return state.folder;
}

std::string ScratchPath(std::string_view name) {
    return (ScratchFolder() / name).string();
}

std::string WriteScratch(std::string_view name, std::string_view bytes) {
    const std::string file = ScratchPath(name);
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

void AtTestEnd(std::function<void()> f) {
    Current().atEnd.push_back(std::move(f));
}

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
