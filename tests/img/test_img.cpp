/*
 * Exercises IMG images at their edges: positions outside the raster, sizes that cannot be held,
 * copies, comparison, error reports and building from rows. Three states recur: no image at all,
 * an image whose pixels pointer is null because its size was refused, and an image with an array,
 * which exists even for zero pixels. Calls under test mostly run inside StdoutOf, whose result is
 * compared with an empty string or with one report line, so both silence and the number of reports
 * are checked. The report sink and the row counters outlive a single call, so the tests using them
 * restore or reset them.
 */
#include "moire/img/geometry.h"
#include "moire/img/img.h"
#include "moire/img/img_owner.h"
#include "tests/support/capture.h"
#include "tests/support/picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Compared as a whole string, so a call that reports twice fails just like one that stays silent.
constexpr const char* kReport = "IMG error\n";

using Image = moire::IMGOwner;

TEST(Img, NewIsSixteenSquareAndBlack) {
    Image image(IMGNew());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 16);
    EXPECT_EQ(image->height, 16);
    ASSERT_NE(image->pixels, nullptr);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(image->pixels[i], 0u) << i;
}

TEST(Img, PutAndGetUseRowMajorEntries) {
    Image image = BlankImage(3, 2);
    IMGPutPixel(image.get(), 2, 1, 77);
    // Row 1 of a 3-wide image starts at entry 3, so x = 2 lands at 1 * 3 + 2 = 5.
    EXPECT_EQ(image->pixels[5], 77u);
    EXPECT_EQ(IMGGetPixel(image.get(), 2, 1), 77u);
}

TEST(Img, OutsidePositionsAreSilent) {
    Image image = BlankImage(3, 2);
    IMGPutPixel(image.get(), 0, 0, 9);
    // One step over each edge, then extremes that would overflow y * width + x in 32 bits.
    // Position (3, 0) matters most: its flat index 3 is a real entry, the start of row 1, so a
    // check on the index alone would let it through.
    const std::int32_t outside[][2] = {
        {-1, 0}, {3, 0}, {0, 2}, {0, -1}, {INT32_MIN, 0}, {0, INT32_MAX}, {INT32_MAX, INT32_MIN}};
    for (const auto& p : outside) {
        SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]));
        // Starts at 1 so that the 0 expected below has to come from the call.
        std::uint32_t got = 1;
        std::string out = StdoutOf([&] {
            IMGPutPixel(image.get(), p[0], p[1], 5);
            got = IMGGetPixel(image.get(), p[0], p[1]);
        });
        EXPECT_EQ(out, "");
        EXPECT_EQ(got, 0u);
    }
    for (int i = 1; i < 6; ++i) EXPECT_EQ(image->pixels[i], 0u);
    // The 9 also guards the reads: a position clamped to (0, 0) would have returned 9 instead of
    // 0.
    EXPECT_EQ(image->pixels[0], 9u);
}

TEST(Img, NullImageReportsOncePerCall) {
    IMG* none = nullptr;
    EXPECT_EQ(StdoutOf([&] { IMGPutPixel(none, 0, 0, 1); }), kReport);
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(IMGGetPixel(none, 0, 0), 0u); }), kReport);
    EXPECT_EQ(StdoutOf([&] { IMGClear(none); }), kReport);
    EXPECT_EQ(StdoutOf([&] { IMGSetSize(none, 2, 2); }), kReport);
    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(IMGCopy(none), nullptr); }), kReport);
    // IMGFree takes the address of the caller's pointer, so a null pointer behind a valid address
    // and a null address are separate cases.
    EXPECT_EQ(StdoutOf([&] { IMGFree(&none); }), kReport);
    EXPECT_EQ(StdoutOf([&] { IMGFree(nullptr); }), kReport);
}

TEST(Img, FreeTwiceThroughSamePointerReportsTheSecondTime) {
    IMG* image = IMGNew();
    EXPECT_EQ(StdoutOf([&] { IMGFree(&image); }), "");
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(StdoutOf([&] { IMGFree(&image); }), kReport);
}

TEST(Img, SetSizeAlwaysGivesBlackRaster) {
    Image image = BlankImage(4, 3);
    IMGPutPixel(image.get(), 1, 1, 0xABCDEF);
    IMGSetSize(image.get(), 4, 3);  // same size: content still lost
    for (int i = 0; i < 12; ++i) EXPECT_EQ(image->pixels[i], 0u);
}

TEST(Img, EmptyImageHasAnArrayAndClearsSilently) {
    Image image = BlankImage(0, 0);
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->height, 0);
    // A non-null array is what tells an empty image from one whose size was refused.
    EXPECT_NE(image->pixels, nullptr);
    EXPECT_EQ(StdoutOf([&] { IMGClear(image.get()); }), "");
}

TEST(Img, UnrepresentableSizeLeavesNoArrayAndOperationsReport) {
    // Rows that would wrap a 32-bit count, and sizes outside the contract, must never give a
    // short array that later writes run past.
    const std::int32_t sizes[][2] = {{65536, 65536}, {46341, 46341}, {INT32_MAX, 2},
                                     {-1, 4},        {4, -1},        {-1, -1}};
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, and 46341 * 46341 is 2147488281, just
    // above INT32_MAX. For -1 by -1 the product is a harmless looking 1, so each side's sign has
    // to be checked, not the product's.
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        Image image(IMGNew());
        // The refusal itself prints nothing: a caller learns of it from the null pixels, while
        // width and height still show the size asked for.
        EXPECT_EQ(StdoutOf([&] { IMGSetSize(image.get(), s[0], s[1]); }), "");
        EXPECT_EQ(image->pixels, nullptr);
        EXPECT_EQ(image->width, s[0]);
        EXPECT_EQ(image->height, s[1]);
        EXPECT_EQ(StdoutOf([&] { IMGClear(image.get()); }), kReport);
        EXPECT_EQ(StdoutOf([&] { IMGPutPixel(image.get(), 0, 0, 1); }), kReport);
        EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(IMGCopy(image.get()), nullptr); }), kReport);
    }
}

TEST(Img, GetPixelWithoutArrayReportsOnlyInside) {
    Image image(IMGNew());
    IMGSetSize(image.get(), 65536, 65536);
    ASSERT_EQ(image->pixels, nullptr);
    // The position is judged before the array, so an outside read stays silent even here; (1, 1)
    // lies inside 65536 x 65536 and gets as far as the missing array.
    EXPECT_EQ(StdoutOf([&] { IMGGetPixel(image.get(), -1, 0); }), "");
    EXPECT_EQ(StdoutOf([&] { IMGGetPixel(image.get(), 1, 1); }), kReport);
}

TEST(Img, EqualComparesSizeThenPixels) {
    Image a = BlankImage(2, 3);
    Image b = BlankImage(3, 2);
    // Both arrays hold the same six values in the same order, so only the differing width and
    // height can make the images unequal.
    for (int i = 0; i < 6; ++i) a->pixels[i] = b->pixels[i] = 0x010203u * i;
    EXPECT_EQ(StdoutOf([&] { EXPECT_FALSE(IMGEqual(a.get(), b.get())); }), "");

    Image copy(IMGCopy(a.get()));
    EXPECT_EQ(StdoutOf([&] { EXPECT_TRUE(IMGEqual(a.get(), copy.get())); }), "");
    copy->pixels[5] |= 0xFF000000u;  // the top byte counts too
    EXPECT_FALSE(IMGEqual(a.get(), copy.get()));

    EXPECT_EQ(StdoutOf([&] { EXPECT_FALSE(IMGEqual(a.get(), nullptr)); }), kReport);
    EXPECT_EQ(StdoutOf([&] { EXPECT_FALSE(IMGEqual(nullptr, a.get())); }), kReport);
}

TEST(Img, EqualWithoutArrayReports) {
    Image a(IMGNew());
    Image b(IMGNew());
    IMGSetSize(a.get(), 65536, 65536);
    IMGSetSize(b.get(), 65536, 65536);
    // Equal sizes with both arrays missing still compare as unequal, and the two faults give one
    // report, not two.
    EXPECT_EQ(StdoutOf([&] { EXPECT_FALSE(IMGEqual(a.get(), b.get())); }), kReport);
}

TEST(Img, CopyIsIndependent) {
    Image source = BlankImage(2, 2);
    IMGPutPixel(source.get(), 1, 0, 42);
    Image copy(IMGCopy(source.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->pixels, source->pixels);
    EXPECT_TRUE(IMGEqual(source.get(), copy.get()));
    IMGPutPixel(copy.get(), 1, 0, 7);
    EXPECT_EQ(IMGGetPixel(source.get(), 1, 0), 42u);
}

TEST(Img, CopyOfEmptyImageHasItsOwnArray) {
    Image source = BlankImage(0, 0);
    Image copy(IMGCopy(source.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 0);
    EXPECT_EQ(copy->height, 0);
    EXPECT_NE(copy->pixels, nullptr);
    // Even with no pixels to hold, the arrays must differ, because each image is freed on its own.
    EXPECT_NE(copy->pixels, source->pixels);
}

// A sink chosen by the program receives every report in place of standard output, with its
// user pointer and the reason; a null sink puts the default back.
TEST(Img, ReportsGoToTheChosenSink) {
    struct Heard {
        std::string lines, reasons;
    } heard;
    // The lambda captures nothing and reaches heard only through the user pointer.
    const IMGReportSink sink = [](void* user, const char* line, const char* reason) {
        auto* h = static_cast<Heard*>(user);
        h->lines += line;
        // The semicolon makes an empty reason visible: IMGError adds just ";" to the end of the
        // list.
        h->reasons += std::string(reason) + ";";
    };
    IMGSetReportSink(sink, &heard);
    void* user = nullptr;
    EXPECT_EQ(IMGGetReportSink(&user), sink);
    EXPECT_EQ(user, &heard);
    const std::string printed = StdoutOf([] {
        IMGClear(nullptr);
        moire::IMGOwner huge(IMGNew());
        IMGSetSize(huge.get(), -1, 1);  // unreported here: the array is missing
        IMGPutPixel(huge.get(), 0, 0, 1);
        IMGError();
    });
    // The sink holds the address of a local, so it must be removed before heard goes out of scope.
    // The checks since it was set are EXPECTs, which do not leave the test early. The user pointer
    // passed along with a null sink is dropped, as the query below shows.
    IMGSetReportSink(nullptr, &heard);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(heard.lines, "IMG error\nIMG error\nIMG error\n");
    EXPECT_EQ(heard.reasons, "no image or no pixels;no image or no pixels;;");
    EXPECT_EQ(IMGGetReportSink(&user), nullptr);
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(StdoutOf([] { IMGClear(nullptr); }), "IMG error\n");
    // Three reports of 10 characters each; a fourth would mean the removed sink was still called.
    EXPECT_EQ(heard.lines.size(), 30u);
}

// IMGNewSized names each fault IMGNew + IMGSetSize would leave silent, and reports it once.
TEST(Img, NewSizedReportsEachFaultWithItsReason) {
    Image made(IMGNewSized(3, 2));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->width, 3);
    EXPECT_EQ(made->height, 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(made->pixels[i], 0u);
    Image empty(IMGNewSized(0, 5));
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty->pixels, nullptr);

    // 20000 x 20000 is 400000000 pixels, which fits a signed 32-bit count, so that row reaches the
    // budget check instead of the one for representable sizes.
    const struct {
        std::int32_t w, h;
        const char* reason;
    } rows[] = {
        {-1, 4, "negative image size -1 x 4"},
        {4, INT32_MIN, "negative image size 4 x -2147483648"},
        {INT32_MAX, INT32_MAX, "too large to represent"},
        {20000, 20000, "exceeds the pixel budget"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        // A non-null marker, never dereferenced, so that the null expected below must come from
        // the call.
        IMG* image = reinterpret_cast<IMG*>(1);
        EXPECT_EQ(StdoutOf([&] { image = IMGNewSized(row.w, row.h); }), kReport);
        EXPECT_EQ(image, nullptr);
        EXPECT_NE(std::string(IMGLastError()).find(row.reason), std::string::npos)
            << IMGLastError();
    }
}

// The rows asked for so far, and the one before which stopAfter answers true.
int gRowsAsked = 0;
int gStopAt = 0;
// Compares the count before raising it: with gStopAt at 3 the first three calls answer false and
// the fourth, asked before row 3, answers true. It takes no arguments, hence the globals.
bool stopAfter() {
    return gRowsAsked++ == gStopAt;
}

// IMGRowsImageUntil asks before each row and stops there, freeing the rows, with one report;
// a stop that never answers true, or none, gives the image of every row.
TEST(Img, RowsImageUntilStopsBeforeTheRowItIsToldTo) {
    Image source = BlankImage(3, 2);
    // Six different non-zero values, so a row that is missing or out of place shows up in the
    // comparison.
    for (std::uint32_t i = 0; i < 6; ++i) source->pixels[i] = i + 1;
    Image whole(IMGRowsImage(IMGScaleRowsNew(source.get(), 3, 5)));
    ASSERT_NE(whole, nullptr);
    // Before the first row, midway, and never: five rows are asked about with counts 0 to 4, so 5
    // is not reached.
    for (const int stopAt : {0, 3, 5}) {
        SCOPED_TRACE(stopAt);
        // Without this reset the count would carry over from the previous run and the stop would
        // come at the wrong row, or not at all.
        gRowsAsked = 0;
        gStopAt = stopAt;
        IMG* image = nullptr;
        const std::string printed = StdoutOf(
            [&] { image = IMGRowsImageUntil(IMGScaleRowsNew(source.get(), 3, 5), stopAfter); });
        if (stopAt < 5) {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(printed, kReport);
            EXPECT_EQ(std::string(IMGLastError()),
                      "stopped before row " + std::to_string(stopAt) + " of 5");
        } else {
            ASSERT_NE(image, nullptr);
            EXPECT_TRUE(IMGEqual(image, whole.get()));
            EXPECT_EQ(printed, "");
            IMGFree(&image);
        }
    }
    Image unasked(IMGRowsImageUntil(IMGScaleRowsNew(source.get(), 3, 5), nullptr));
    ASSERT_NE(unasked, nullptr);
    EXPECT_TRUE(IMGEqual(unasked.get(), whole.get()));
}

}  // namespace
