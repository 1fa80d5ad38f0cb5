// A scratch folder for each test: files the test writes, files it hands to the code under test,
// and the pictures a failed comparison leaves behind.
//
// The folder is <temp>/moire-<pid>/<Suite>.<Test>: ctest runs tests as processes of their own,
// several at once, so no two share a folder. It is made empty on first use (a folder an earlier
// process of the same id kept goes first), removed when the test passes, and kept when the test
// fails (its path is then printed), so that what the test wrote can be looked at.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The running test's scratch folder, made if it does not exist yet.
std::filesystem::path ScratchFolder();

// The path of name inside the scratch folder, as a string for the C-style APIs.
std::string ScratchPath(std::string_view name);

// Writes bytes to name in the scratch folder, replacing it, and returns its path.
std::string WriteScratch(std::string_view name, std::string_view bytes);

// Runs f once the running test has ended (after its fixture is gone), whether it passed or not:
// for what a test makes that outlives one fixture, such as a shared text screen.
void AtTestEnd(std::function<void()> f);

// The whole content of a file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& file);

// A fixture for tests that work with files: path(), write() and bytesOf() over the scratch
// folder, so that a test reads as what it does to its files.
class ScratchTest : public testing::Test {
  protected:
    static std::string path(std::string_view name) { return ScratchPath(name); }
    static std::string write(std::string_view name, std::string_view bytes) {
        return WriteScratch(name, bytes);
    }
    static std::string bytesOf(const std::string& file) { return ReadBytes(file); }
};
