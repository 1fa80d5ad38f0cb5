/*
 * Checks how FIOSize, FIORead and FIOWrite treat bytes, empty files and bad arguments. The fixture
 * prepares and inspects files with the scratch helpers, not with the functions under test, so a
 * mistake shared by reading and writing cannot cancel itself out. What FIORead returns is held in
 * a Buffer, which frees it when the test ends.
 */
#include "moire/util/fio.h"
#include "tests/support/owners.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

#include "moire/util/owners.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

using Buffer = moire::Malloced<char[]>;

class Fio : public ScratchTest {
  protected:
    static void writeBytes(const char* name, const std::string& bytes) { write(name, bytes); }
    static std::string readBytes(const char* name) { return bytesOf(path(name)); }
};

TEST_F(Fio, SizeOfFiles) {
    writeBytes("empty", "");
    // Five bytes: a, LF, b, CR, LF. Any line-ending translation would change the count.
    writeBytes("five", "a\nb\r\n");
    EXPECT_EQ(FIOSize(path("empty").c_str()), 0);
    EXPECT_EQ(FIOSize(path("five").c_str()), 5);
}

// An empty file gives a buffer holding just the terminator, which keeps it distinct from the null
// pointer of a failed read.
TEST_F(Fio, ReadEmptyFileGivesOneNulByte) {
    writeBytes("empty", "");
    Buffer b(FIORead(path("empty").c_str()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b.get()[0], '\0');
}

TEST_F(Fio, ReadKeepsInnerNulAndAddsOne) {
    // The length is given because a string built from the bare literal would end at the inner NUL.
    const std::string bytes("ab\0cd", 5);
    // Not named "nul": that is the null device on Windows, in every folder.
    writeBytes("inner-nul", bytes);
    Buffer b(FIORead(path("inner-nul").c_str()));
    ASSERT_NE(b, nullptr);
    // Six bytes are compared: the five of the file and the added NUL.
    EXPECT_EQ(std::string(b.get(), 6), std::string("ab\0cd\0", 6));
}

TEST_F(Fio, WriteThenReadRoundTripsBytes) {
    const char* text = "line one\r\nline two\n\xc8\xff end";
    FIOWrite(text, path("round").c_str());
    EXPECT_EQ(readBytes("round"), text);
    Buffer b(FIORead(path("round").c_str()));
    ASSERT_NE(b, nullptr);
    // Comparing as C strings works here because the text holds no NUL, and it relies on the
    // terminator FIORead adds.
    EXPECT_STREQ(b.get(), text);
}

TEST_F(Fio, WriteEmptyTextEmptiesExistingFile) {
    writeBytes("old", "old content");
    FIOWrite("", path("old").c_str());
    EXPECT_TRUE(fs::exists(path("old")));
    EXPECT_EQ(fs::file_size(path("old")), 0u);
}

TEST_F(Fio, BadArgumentsGetNeutralResults) {
    const std::string missing = path("missing/file");
    EXPECT_EQ(FIOSize(nullptr), 0);
    EXPECT_EQ(FIOSize(missing.c_str()), 0);
    EXPECT_EQ(FIORead(nullptr), nullptr);
    EXPECT_EQ(FIORead(missing.c_str()), nullptr);
    // A directory opens on Linux but cannot be sized as a file.
    EXPECT_EQ(FIORead(ScratchFolder().string().c_str()), nullptr);

    FIOWrite(nullptr, path("untouched").c_str());
    EXPECT_FALSE(fs::exists(path("untouched")));
    FIOWrite("text", nullptr);
    FIOWrite("text", missing.c_str());  // directory does not exist: nothing written, no crash
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
