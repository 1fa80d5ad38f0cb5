// The pixel budget: every image allocation asks it, and above it an operation fails exactly as
// a failed allocation does, with one report and a reason, before any memory is spent.
#include "moire/util/budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "moire/img/geometry.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "moire/img/pnm.h"
#include "moire/img/writers.h"
#include "moire/util/owners.h"
#include "tests/support/capture.h"

namespace {

using Image = moire::IMGOwner;

// Sets the budget for one test and puts the default back, whatever the test does.
class Budget : public testing::Test {
  protected:
    void TearDown() override { BUDGETSetPixels(BUDGETDefaultPixels); }
};

TEST_F(Budget, AllocAsksTheBudgetBeforeMemory) {
    EXPECT_EQ(BUDGETPixels(), BUDGETDefaultPixels);
    BUDGETSetPixels(100);
    const struct {
        const char* name;
        std::int64_t count;
        std::size_t elemSize;
        bool made;
    } cases[] = {
        {"at the budget", 100, 4, true},
        {"one above", 101, 4, false},
        {"empty still gives an array", 0, 4, true},
        {"negative count", -1, 4, false},
        {"zero element size", 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moire::Malloced<unsigned char[]> block(
            static_cast<unsigned char*>(BUDGETAlloc(c.count, c.elemSize)));
        EXPECT_EQ(block != nullptr, c.made);
        if (block && c.count > 0) {
            EXPECT_EQ(block[c.count * c.elemSize - 1], 0);
        }
    }
    BUDGETSetPixels(-5);
    EXPECT_EQ(BUDGETPixels(), 0);
    EXPECT_FALSE(BUDGETAllows(1));
    EXPECT_TRUE(BUDGETAllows(0));
    BUDGETSetPixels(BUDGETLifted);
    EXPECT_TRUE(BUDGETAllows(INT64_MAX));
    // Lifted, the bytes must still be representable.
    EXPECT_EQ(BUDGETAlloc(INT64_MAX, 4), nullptr);
}

// Requests that took gigabytes and tens of seconds each fail at the default budget at once,
// with the neutral result and one report.
TEST_F(Budget, LargeRequestsFailCleanlyAtTheDefault) {
    Image small(IMGNew());
    ASSERT_NE(small, nullptr);
    const std::string hugeText = "IMG{P3\n2147483647 1\n255\n";
    const struct {
        const char* name;
        std::function<bool()> fails;
        const char* report;
    } cases[] = {
        {"IMGScale to INT32_MAX x 1",
         [&] { return moire::IMGOwner(IMGScale(small.get(), INT32_MAX, 1)) == nullptr; },
         "IMG error\n"},
        {"IMGSpread of two large magnitudes",
         [] {
             return moire::Malloced<std::int32_t[]>(IMGSpread(INT32_MAX, INT32_MAX - 1)) == nullptr;
         },
         ""},
        {"IMGLinePoints of a billion points",
         [] {
             return moire::Malloced<std::int32_t[]>(IMGLinePoints(0, 0, 1073741822, 0)) == nullptr;
         },
         ""},
        {"IMGFromASCII of a 2147483647 x 1 header",
         [&] { return moire::IMGOwner(IMGFromASCII(hugeText.c_str())) == nullptr; }, "IMG error\n"},
        {"IMGParsePNM of a 46340 x 46340 header",
         [] {
             const unsigned char data[] = "P6\n46340 46340\n255\n";
             return moire::IMGOwner(IMGParsePNM(data)) == nullptr;
         },
         "IMG error\n"},
        {"IMGSetSize to 16385 x 16384",
         [] {
             Image image(IMGNew());
             IMGSetSize(image.get(), 16385, 16384);
             return image->pixels == nullptr && image->width == 16385;
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool failed = false;
        EXPECT_EQ(StdoutOf([&] { failed = c.fails(); }), c.report);
        EXPECT_TRUE(failed);
    }
}

// A small budget shows each operation's limit with images a test can afford: the result that
// fits is made, the one just beyond it is refused with the budget named as the reason.
TEST_F(Budget, EachOperationStopsAtTheBudget) {
    Image source(IMGNew());
    IMGSetSize(source.get(), 30, 30);
    BUDGETSetPixels(1000);
    const struct {
        const char* name;
        std::function<bool(bool beyond)> made;
    } cases[] = {
        {"IMGCopy",
         [&](bool beyond) {
             Image from(IMGNew());
             IMGSetSize(from.get(), 10, 10);
             BUDGETSetPixels(beyond ? 99 : 1000);
             const bool made = moire::IMGOwner(IMGCopy(from.get())) != nullptr;
             BUDGETSetPixels(1000);
             return made;
         }},
        {"IMGScale",
         [&](bool beyond) {
             return moire::IMGOwner(IMGScale(source.get(), beyond ? 1001 : 1000, 1)) != nullptr;
         }},
        {"IMGRotate (30 x 30 grows to 42 x 42)",
         [&](bool beyond) {
             BUDGETSetPixels(beyond ? 42 * 42 - 1 : 42 * 42);
             const bool made = moire::IMGOwner(IMGRotate(source.get(), 100)) != nullptr;
             BUDGETSetPixels(1000);
             return made;
         }},
        {"IMGFromASCII",
         [](bool beyond) {
             const std::string text = beyond ? "IMG{P3\n1001 1\n255\n" : "IMG{P3\n1000 1\n255\n";
             return moire::IMGOwner(IMGFromASCII(text.c_str())) != nullptr;
         }},
        {"IMGParsePNM",
         [](bool beyond) {
             const std::string text = beyond ? "P2 1001 1 255\n0" : "P2 1000 1 255\n0";
             return moire::IMGOwner(IMGParsePNM(
                        reinterpret_cast<const unsigned char*>(text.c_str()))) != nullptr;
         }},
        {"IMGLinePoints (its 2 x points + 1 values)",
         [](bool beyond) {
             // 499 points take 999 values; 500 points 1001.
             return moire::Malloced<std::int32_t[]>(IMGLinePoints(0, 0, beyond ? 499 : 498, 7)) !=
                    nullptr;
         }},
        {"IMGLineWalkBegin (the values its line's array would have)",
         [](bool beyond) {
             IMGLINEWALK walk;
             return IMGLineWalkBegin(&walk, 0, 0, beyond ? 499 : 498, 7);
         }},
        {"IMGSpread (small + 1 counts)",
         [](bool beyond) {
             return moire::Malloced<std::int32_t[]>(IMGSpread(5000, beyond ? 1000 : 999)) !=
                    nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.made(false));
        std::string printed = StdoutOf([&] { EXPECT_FALSE(c.made(true)); });
        EXPECT_LE(printed.size(), std::string("IMG error\n").size());
        if (!printed.empty()) {
            EXPECT_NE(std::string(IMGLastError()).find("pixel budget"), std::string::npos)
                << IMGLastError();
        }
    }
}

TEST_F(Budget, LastErrorTellsTheReasonUntilTheNextReport) {
    const unsigned char bad[] = "P9 1 1 255\n";
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(IMGParsePNM(bad), nullptr); }), "IMG error\n");
    EXPECT_NE(std::string(IMGLastError()).find("P9"), std::string::npos) << IMGLastError();
    // A report from outside the module gives no reason, and keeps no stale one.
    StdoutOf([] { IMGError(); });
    EXPECT_STREQ(IMGLastError(), "");
}

}  // namespace
