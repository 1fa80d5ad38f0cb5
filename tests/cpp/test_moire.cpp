// The C++ layer, moire/moire.hpp, held against the C-style functions it wraps: the same images
// and bytes, the reasons IMGLastError gives, and ownership that needs no Free of the caller's
// (the sanitizer build finds a leak or a double free).
#include "moire/moire.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "moire/img/img_owner.h"
#include "moire/scene/render.h"
#include "moire/util/budget.h"
#include "tests/support/capture.h"
#include "tests/support/picture.h"
#include "tests/support/scratch.h"

namespace {

using moire::Font;
using moire::Image;
using moire::IMGOwner;
using moire::TextScreen;

// Checked at compile time. A copied object would leave two owners for one record, and a move that
// could throw would cost containers such as std::vector their strong guarantee when they grow.
static_assert(!std::is_copy_constructible_v<Image> && std::is_nothrow_move_constructible_v<Image>);
static_assert(!std::is_copy_constructible_v<Font> && std::is_nothrow_move_constructible_v<Font>);
static_assert(!std::is_copy_constructible_v<TextScreen> &&
              std::is_nothrow_move_constructible_v<TextScreen>);

// MOIRE_SOURCE_DIR has to expand to a string literal, since the path is formed by joining adjacent
// literals.
const std::string kShippedFont = MOIRE_SOURCE_DIR "/data/font8x8.ppm";

// An image whose every pixel differs from its neighbours and is not black.
Image patterned(std::int32_t w, std::int32_t h) {
    // Column goes into bits 16 to 23 and row into bits 8 to 15, both counted from 1, over a fixed
    // 0x40: pixel (2, 1) is 0x00030240. The pixels stay distinct while w and h are at most 255; at
    // x = 255 the sum x + 1 = 256 would carry into the next byte.
    Image image(w, h);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            image.Put(x, y,
                      0x00010000u * static_cast<std::uint32_t>(x + 1) +
                          0x00000100u * static_cast<std::uint32_t>(y + 1) + 0x40u);
    return image;
}

// Sets the pixel budget for one test and puts the default back, whatever the test does.
class CppBudget : public testing::Test {
  protected:
    // googletest runs TearDown even when a failed ASSERT has left the test body early, so a budget
    // of 20 or 100 cannot reach the next test in the same process.
    void TearDown() override { BUDGETSetPixels(BUDGETDefaultPixels); }
};

class CppFiles : public ScratchTest {};

// ---- Result, Image ----

TEST(Cpp, ResultCarriesTheValueOrTheReason) {
    // Both states are reached by implicit conversion, from a plain value here and from a Failure
    // below; that is what lets a function simply return either one.
    moire::Result<int> good = 7;
    EXPECT_TRUE(good.Ok());
    EXPECT_EQ(*good, 7);
    EXPECT_EQ(good.Reason(), "");
    moire::Result<int> bad = moire::Failure{"no luck"};
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.Reason(), "no luck");
    // Written out rather than as EXPECT_THROW, because the text the exception carries is checked
    // too: it has to be the text Reason() gives.
    try {
        (void)bad.Value();
        ADD_FAILURE() << "Value() of a failure returned";
    } catch (const moire::Error& e) {
        EXPECT_STREQ(e.what(), "no luck");
    }
    moire::Status failed = moire::Failure{"stopped"};
    EXPECT_THROW(failed.Value(), moire::Error);
    // A default-constructed Status stands for success, so asking for its value must not throw.
    EXPECT_NO_THROW(moire::Status().Value());
}

// A call that returns a Result keeps its report for the Result: nothing is printed, but a sink
// the program set still gets every report, and is in place again afterwards. Calls of the C
// functions themselves report as ever.
TEST(Cpp, ReportsGoToTheResultAndToTheProgramsSink) {
    // Even the directory does not exist, so opening fails with the system's "No such file or
    // directory", which ends the expected reason.
    const std::string missing = "/nonexistent/picture.ppm";
    const char* kReason = "cannot open the file: No such file or directory";
    std::string reason;
    // StdoutOf hands back what was printed, so the reason has to leave the lambda through a
    // captured variable. The string is copied before the temporary Result is gone.
    EXPECT_EQ(StdoutOf([&] { reason = moire::ReadPNM(missing).Reason(); }), "");
    EXPECT_EQ(reason, kReason);
    // No sink was set before the call, so none may be left after it: whatever caught the report
    // for the Result has been taken off again.
    EXPECT_EQ(IMGGetReportSink(nullptr), nullptr);

    struct Seen {
        std::vector<std::string> lines, reasons;
    } seen;
    // The lambda captures nothing, which lets it convert to the plain function pointer a sink is;
    // its state arrives through the user pointer instead.
    const IMGReportSink sink = [](void* user, const char* line, const char* why) {
        static_cast<Seen*>(user)->lines.emplace_back(line);
        static_cast<Seen*>(user)->reasons.emplace_back(why);
    };
    // The sink now points at a local variable. Up to the call that removes it there are EXPECTs
    // and no ASSERT, since an ASSERT that failed would return and leave the sink holding a dead
    // address.
    IMGSetReportSink(sink, &seen);
    EXPECT_EQ(StdoutOf([&] { reason = moire::ReadPNM(missing).Reason(); }), "");
    EXPECT_EQ(reason, kReason);
    // Rotate makes its padded square through Image::Blank: one capture inside another, and
    // still one report for the one failure.
    moire::Result<Image> huge = moire::Rotate(Image(20000, 1), 1);
    // The strip itself is just 20000 pixels, but a square that holds it is at least 20000 x 20000,
    // or 400 million, and it is the square that goes over the budget.
    EXPECT_FALSE(huge);
    EXPECT_NE(huge.Reason().find("pixel budget"), std::string::npos) << huge.Reason();
    // Function and user pointer belong together: putting back the one without the other would call
    // the sink with the wrong state.
    void* user = nullptr;
    EXPECT_EQ(IMGGetReportSink(&user), sink);
    EXPECT_EQ(user, &seen);
    IMGSetReportSink(nullptr, nullptr);
    // Two failures, two reports: the missing file and the refused rotation. The line is the same
    // fixed text for both, and the reason travels beside it as a separate argument.
    EXPECT_EQ(seen.lines, (std::vector<std::string>{"IMG error\n", "IMG error\n"}));
    // An ASSERT, because the two checks after it index the vector.
    ASSERT_EQ(seen.reasons.size(), 2u);
    EXPECT_EQ(seen.reasons[0], kReason);
    EXPECT_EQ(seen.reasons[1], huge.Reason());

    // With no sink set and no Result in play, the C function prints its line to stdout. This must
    // come after the sink is removed, or the report would go there instead.
    EXPECT_EQ(StdoutOf([&] { IMGOwner none(IMGLoadPNM(missing.c_str())); }), "IMG error\n");
}

TEST_F(CppBudget, ImagesAreMadeBlackOrSayWhyNot) {
    Image image(3, 2);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    ASSERT_EQ(image.Pixels().size(), 6u);
    for (std::uint32_t p : image.Pixels()) EXPECT_EQ(p, 0u);
    image.Put(2, 1, 77);
    // Rows are stored one after the other, so (2, 1) in an image 3 wide is entry 1 * 3 + 2 = 5,
    // the last of the six.
    EXPECT_EQ(image.Get()->pixels[5], 77u);
    EXPECT_EQ(image.At(2, 1), 77u);
    // x = 3 is one past the right edge; reading outside the image gives 0 and touches no memory
    // beyond the pixels.
    EXPECT_EQ(image.At(3, 1), 0u);

    // 11 x 10 = 110 pixels is just over this budget. The negative size must be refused for its
    // sign, with its own reason, before any product is held against the budget.
    BUDGETSetPixels(100);
    const struct {
        std::int32_t w, h;
        const char* reason;
    } rows[] = {
        {-1, 4, "negative image size -1 x 4"},
        {11, 10, "image of 11 x 10 pixels exceeds the pixel budget of 100"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        std::string printed = StdoutOf([&] {
            // The same size is tried both ways: Blank reports the reason in its Result, while the
            // constructor, which has nothing to return, throws it. The two texts must agree.
            moire::Result<Image> made = Image::Blank(row.w, row.h);
            EXPECT_FALSE(made);
            EXPECT_EQ(made.Reason(), row.reason);
            try {
                Image thrown(row.w, row.h);
                ADD_FAILURE() << "no exception";
            } catch (const moire::Error& e) {
                EXPECT_EQ(std::string(e.what()), row.reason);
            }
        });
        EXPECT_EQ(printed, "");  // the Result has the report
    }
}

TEST(Cpp, ImagesMoveAndCopyLikeTheirRecords) {
    Image a = patterned(4, 3);
    // The raw pointer is kept so that the move can be shown to hand over the very same record
    // instead of copying pixels.
    IMG* record = a.Get();
    Image b = std::move(a);
    EXPECT_EQ(b.Get(), record);
    EXPECT_EQ(a.Get(), nullptr);  // NOLINT(bugprone-use-after-move): the moved-from state
    EXPECT_EQ(a.Width(), 0);      // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(a.Pixels().empty());

    moire::Result<Image> copy = b.Copy();
    ASSERT_TRUE(copy);
    // Equal contents in a separate record. Pixel (0, 0) holds 0x00010140, so storing 1 in the copy
    // must make the two differ; if they shared pixels they would still compare equal.
    EXPECT_NE(copy->Get(), b.Get());
    EXPECT_TRUE(*copy == b);
    copy->Put(0, 0, 1);
    EXPECT_FALSE(*copy == b);

    // A record the C API made is taken over and freed once; a released one is the caller's.
    Image adopted(IMGCopy(b.Get()));
    // Release gives up ownership without freeing, so the record needs a new owner at once;
    // IMGOwner frees it at the end of the test.
    moire::IMGOwner released(adopted.Release());
    EXPECT_EQ(adopted.Get(), nullptr);
    EXPECT_TRUE(IMGEqual(released.get(), b.Get()));
}

// A moved-from object is refused with a reason by every function that returns a Result, and
// nothing is printed: the reason is in the result.
TEST(Cpp, MovedFromObjectsAreRefusedWithAReason) {
    Image image(4, 4);
    Image keptImage = std::move(image);
    TextScreen screen(2, 2);
    TextScreen keptScreen = std::move(screen);
    Font font(Image(8, 8));
    Font keptFont = std::move(font);
    // NOLINTBEGIN(bugprone-use-after-move): the moved-from objects are what is tried
    const struct {
        const char* name;
        std::function<std::string()> reason;
    } rows[] = {
        {"Copy", [&] { return image.Copy().Reason(); }},
        {"Scale", [&] { return moire::Scale(image, 2, 2).Reason(); }},
        {"Rotate", [&] { return moire::Rotate(image, 128).Reason(); }},
        {"WriteP6 to a path", [&] { return moire::WriteP6(image, "/dev/null").Reason(); }},
        {"WriteP6 to a stream", [&] { return moire::WriteP6(image, stdout).Reason(); }},
        {"EncodeP6", [&] { return moire::EncodeP6(image).Reason(); }},
        {"DrawLine", [&] { return moire::DrawLine(image, 0, 0, 3, 0, 1).Reason(); }},
        {"Font::Make", [&] { return Font::Make(std::move(image)).Reason(); }},
        {"Render of no screen", [&] { return moire::Render(screen, keptFont).Reason(); }},
        {"Render with no font", [&] { return moire::Render(keptScreen, font).Reason(); }},
    };
    // NOLINTEND(bugprone-use-after-move)
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string reason;
        EXPECT_EQ(StdoutOf([&] { reason = row.reason(); }), "");
        // Here it matters that there is a reason at all; its wording is left open.
        EXPECT_NE(reason, "");
    }
    // The object moved to still owns its record: refusing the empty one has not disturbed it.
    EXPECT_EQ(keptImage.Width(), 4);
}

// Assigning an object to itself keeps its record (through a reference, as a program would
// come to do it; the sanitizer build finds a double free or a leak).
TEST(Cpp, SelfMoveKeepsTheRecord) {
    Image image = patterned(3, 2);
    // A move assignment that freed its own record before taking the other's would free the one it
    // is about to keep. The pointer check shows the record stayed, and the pixel read after it
    // shows its contents are still there.
    IMG* record = image.Get();
    Image& sameImage = image;
    image = std::move(sameImage);
    EXPECT_EQ(image.Get(), record);
    EXPECT_EQ(image.At(2, 1), 0x00030240u);

    TextScreen screen(3, 1);
    TXTSCR* cells = screen.Get();
    TextScreen& sameScreen = screen;
    screen = std::move(sameScreen);
    EXPECT_EQ(screen.Get(), cells);

    Font font(Image(8, 8));
    FONT* glyphs = font.Get();
    Font& sameFont = font;
    font = std::move(sameFont);
    EXPECT_EQ(font.Get(), glyphs);
}

// ---- reading and writing ----

TEST_F(CppFiles, PathBytesAndStreamReadWhatTheCReadersRead) {
    using namespace std::string_literals;
    // The s suffix gives the second case its full length; as a plain literal it would end at the
    // zero byte. Its raster begins with 0x0A, which is also a newline, so a reader must take
    // exactly one whitespace byte after 255: skipping more would eat the first pixel's red.
    const std::string cases[] = {
        "P3\n2 1\n255\n1 2 3 4 5 6\n",
        "P6 2 1 255\n\x0A\x00\x01\xFF\x80\x7F"s,
        "P2 3 1 255 0 128 255",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        const std::string file = write("in.pnm", bytes);
        // The path reader's image is the model for both the path and the stream, since both read
        // this file.
        moire::IMGOwner want(IMGLoadPNM(file.c_str()));
        ASSERT_NE(want, nullptr);

        moire::Result<Image> fromPath = moire::ReadPNM(file);
        ASSERT_TRUE(fromPath) << fromPath.Reason();
        EXPECT_TRUE(SameImage(fromPath->Get(), want.get(), "path"));

        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        // The span is named outright to choose the overload that reads bytes in memory. Its model
        // is the C parser for memory, not the file reader.
        moire::Result<Image> fromBytes = moire::ReadPNM(std::span<const std::uint8_t>(data));
        ASSERT_TRUE(fromBytes) << fromBytes.Reason();
        moire::IMGOwner parsed(IMGParsePNMSized(data.data(), data.size()));
        EXPECT_TRUE(SameImage(fromBytes->Get(), parsed.get(), "bytes"));

        std::FILE* stream = std::fopen(file.c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        moire::Result<Image> fromStream = moire::ReadPNM(stream);
        // ReadPNM leaves the stream open, as it belongs to the caller. It is closed before the
        // ASSERT, which could otherwise return with it still open.
        std::fclose(stream);
        ASSERT_TRUE(fromStream) << fromStream.Reason();
        EXPECT_TRUE(SameImage(fromStream->Get(), want.get(), "stream"));
    }
}

TEST_F(CppFiles, ReadFailuresGiveTheReadersReasons) {
    const std::string notPnm = write("not.pnm", "hello");
    const std::vector<std::uint8_t> empty;
    const std::vector<std::uint8_t> p7 = {'P', '7', ' ', '1', ' ', '1'};
    // The null stream needs its cast to name the FILE* overload, and the empty vector gives a span
    // of length 0, which must be refused before any byte is looked at.
    const struct {
        const char* name;
        std::function<moire::Result<Image>()> read;
        const char* reason;
    } rows[] = {
        {"missing file", [&] { return moire::ReadPNM(path("missing.pnm")); },
         "cannot open the file: No such file or directory"},
        {"no magic", [&] { return moire::ReadPNM(notPnm); }, "not a PNM image"},
        {"no bytes", [&] { return moire::ReadPNM(std::span<const std::uint8_t>(empty)); },
         "the data is empty"},
        {"P7 in memory", [&] { return moire::ReadPNM(std::span<const std::uint8_t>(p7)); },
         "not a PNM image"},
        {"no stream", [] { return moire::ReadPNM(static_cast<std::FILE*>(nullptr)); }, "no stream"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string reason;
        EXPECT_EQ(StdoutOf([&] { reason = row.read().Reason(); }), "");
        // A search and not a comparison, so a reason may say more than the part listed in the
        // table.
        EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
    }
}

TEST_F(CppFiles, PathStreamAndMemoryGetTheBytesIMGSavePPMWrites) {
    // The sides differ and so do the pixels and their three channels, so swapped axes or swapped
    // colour bytes would change the file.
    Image image = patterned(5, 3);
    const std::string want = path("want.ppm");
    ASSERT_TRUE(IMGSavePPM(image.Get(), want.c_str()));

    const std::string viaPath = path("path.ppm");
    EXPECT_TRUE(moire::WriteP6(image, viaPath));
    EXPECT_EQ(bytesOf(viaPath), bytesOf(want));

    const std::string viaStream = path("stream.ppm");
    std::FILE* stream = std::fopen(viaStream.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(moire::WriteP6(image, stream));
    // Closing flushes what stdio still holds. Reading the file back before this could find it
    // short.
    std::fclose(stream);
    EXPECT_EQ(bytesOf(viaStream), bytesOf(want));

    moire::Result<std::vector<std::uint8_t>> encoded = moire::EncodeP6(image);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(std::string(encoded->begin(), encoded->end()), bytesOf(want));

    // What the round trip gives back is the image.
    moire::Result<Image> again = moire::ReadPNM(std::span<const std::uint8_t>(*encoded));
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again == image);
}

TEST_F(CppFiles, WriteFailuresSayWhy) {
    // An image with a side of 0 can be made, but there is nothing to write as P6; the path and the
    // memory form both refuse it with the same words.
    Image none(0, 4);
    std::string printed = StdoutOf([&] {
        EXPECT_EQ(moire::WriteP6(none, path("none.ppm")).Reason(), "an image with no pixels");
        EXPECT_EQ(moire::EncodeP6(none).Reason(), "an image with no pixels");
        EXPECT_NE(moire::WriteP6(patterned(2, 2), path("missing/x.ppm"))
                      .Reason()
                      .find("cannot create the file: No such file or directory"),
                  std::string::npos);
    });
    EXPECT_EQ(printed, "");
    // On Linux, writes to /dev/full fail for want of space. Where the device is missing, fopen
    // gives null and this part is skipped. The reason is taken before fclose, so WriteP6 itself
    // has to notice an error that appears when buffered bytes are flushed.
    if (std::FILE* full = std::fopen("/dev/full", "wb")) {
        std::string reason;
        (void)StdoutOf([&] { reason = moire::WriteP6(patterned(64, 64), full).Reason(); });
        std::fclose(full);
        EXPECT_NE(reason.find("No space left on device"), std::string::npos) << reason;
    }
}

// ---- drawing and geometry ----

TEST(Cpp, BlitTakesItsTransparentColour) {
    constexpr std::uint32_t kKey = 0x00FF00FF;
    Image source(3, 1);
    source.Put(0, 0, kKey);
    source.Put(2, 0, 0x00123456);  // (1, 0) is black
    for (std::uint32_t transparent : {0u, kKey}) {
        SCOPED_TRACE(transparent);
        // Both targets start filled with 9, a value found nowhere in the source, so a skipped
        // pixel (still 9) can be told from a black one that was drawn (0).
        Image viaLayer(4, 2), viaC(4, 2);
        for (Image* image : {&viaLayer, &viaC})
            for (std::uint32_t& p : image->Pixels()) p = 9;
        // Placed at (1, 1), the source's three pixels land on (1, 1), (2, 1) and (3, 1): the key
        // colour, black and a plain colour, in that order.
        moire::Blit(source, viaLayer, 1, 1, transparent);
        IMGBlitKey(source.Get(), viaC.Get(), 0, 0, 1, 1, 3, 1, transparent);
        EXPECT_TRUE(SameImage(viaLayer.Get(), viaC.Get()));
        // Black is drawn like any colour unless it is the transparent one.
        EXPECT_EQ(viaLayer.At(2, 1), transparent == 0 ? 9u : 0u);
        EXPECT_EQ(viaLayer.At(1, 1), transparent == 0 ? kKey : 9u);
        // This pixel is neither black nor the key, so it is drawn in both rounds.
        EXPECT_EQ(viaLayer.At(3, 1), 0x00123456u);
    }
    // The rectangle form clips as IMGBlit clips.
    Image big = patterned(6, 6), target(4, 4), model(4, 4);
    // The rectangle sticks out on several sides. Target column -1 is off the image and source
    // column 6 does not exist, which leaves source columns 3 to 5 on target columns 0 to 2; of the
    // rows, source 1 and 2 fit, on target rows 2 and 3.
    moire::Blit(big, target, 2, 1, -1, 2, 5, 5);
    IMGBlit(big.Get(), model.Get(), 2, 1, -1, 2, 5, 5);
    EXPECT_TRUE(SameImage(target.Get(), model.Get()));
}

TEST_F(CppBudget, LinesArePlottedPointsClippedToTheImage) {
    // One line inside the 6 x 5 image, one that enters at the left and leaves at the right, a
    // vertical one drawn upwards with both ends outside, and a single point.
    const struct {
        std::int32_t x0, y0, x1, y1;
    } lines[] = {{0, 0, 5, 2}, {-3, 1, 8, 4}, {2, 6, 2, -9}, {4, 4, 4, 4}};
    for (const auto& l : lines) {
        Image drawn(6, 5), model(6, 5);
        ASSERT_TRUE(moire::DrawLine(drawn, l.x0, l.y0, l.x1, l.y1, 0x00FFFFFF));
        // The points lie as x, y pairs from entry 1 on, and entry 0 bounds the loop. The array is
        // the test's to release with free.
        std::int32_t* values = IMGLinePoints(l.x0, l.y0, l.x1, l.y1);
        ASSERT_NE(values, nullptr);
        for (std::int32_t i = 1; i < values[0]; i += 2)
            IMGPutPixel(model.Get(), values[i], values[i + 1], 0x00FFFFFF);
        std::free(values);
        EXPECT_TRUE(SameImage(drawn.Get(), model.Get()));
    }
    // The 4 x 4 image fits with its 16 pixels, but the line has 101 points. The budget counts the
    // whole line, not the four points that would fall inside the image, and the refusal comes
    // before anything is drawn.
    BUDGETSetPixels(20);
    Image image(4, 4);
    moire::Status long_ = moire::DrawLine(image, 0, 0, 100, 0, 1);
    EXPECT_FALSE(long_);
    EXPECT_NE(long_.Reason().find("pixel budget"), std::string::npos);
    for (std::uint32_t p : image.Pixels()) EXPECT_EQ(p, 0u);
}

TEST(Cpp, ScaleIsIMGScale) {
    Image source = patterned(4, 3);
    // Wider and lower at once, 4 to 7 and 3 to 2, so one call covers enlarging and shrinking.
    moire::Result<Image> scaled = moire::Scale(source, 7, 2);
    ASSERT_TRUE(scaled);
    moire::IMGOwner model(IMGScale(source.Get(), 7, 2));
    EXPECT_TRUE(SameImage(scaled->Get(), model.get()));
    std::string reason;
    EXPECT_EQ(StdoutOf([&] { reason = moire::Scale(source, -1, 2).Reason(); }), "");
    EXPECT_FALSE(reason.empty());
}

// The part of canvas at (x, y) of the source's size.
Image cropped(const Image& canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    Image part(w, h);
    moire::Blit(canvas, part, x, y, 0, 0, w, h);
    return part;
}

TEST(Cpp, RotateZeroLeavesThePictureAsItIs) {
    for (const auto& [w, h] : {std::pair{5, 3}, std::pair{16, 16}, std::pair{1, 9}}) {
        Image source = patterned(w, h);
        // A full turn is 1024 steps, so these are no turn, one turn forwards and two turns back;
        // all three must act as 0.
        for (std::int32_t angle : {0, 1024, -2048}) {
            moire::Result<Image> turned = moire::Rotate(source, angle);
            ASSERT_TRUE(turned);
            // Centred: the canvas's centre is the source's, to the pixel.
            const std::int32_t x = turned->Width() / 2 - w / 2, y = turned->Height() / 2 - h / 2;
            EXPECT_TRUE(SameImage(cropped(*turned, x, y, w, h).Get(), source.Get()));
            // The cropped part matches the source, and this count rules out stray pixels around
            // it. It works because patterned never makes a black pixel: a 5 x 3 source must give
            // exactly 15 lit ones.
            std::uint64_t lit = 0;
            for (std::uint32_t p : turned->Pixels()) lit += p != 0;
            EXPECT_EQ(lit, static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h));
        }
    }
}

// Every other angle is IMGRotate, half a turn on, over the source padded to a square.
TEST(Cpp, RotateIsIMGRotateOverThePaddedSource) {
    Image source = patterned(7, 4);
    for (std::int32_t angle : {1, 128, 256, 512, 700, -128}) {
        SCOPED_TRACE(angle);
        moire::Result<Image> turned = moire::Rotate(source, angle);
        ASSERT_TRUE(turned);
        // The side comes from the layer's own helper, so the model is padded exactly as Rotate
        // pads.
        const auto side = static_cast<std::int32_t>(moire::detail::RotatePaddedSide(7, 4));
        Image padded(side, side);
        // Each half is rounded down by itself. With a side of 12, say, 12 / 2 - 7 / 2 is 3, while
        // (12 - 7) / 2 would be 2 and put the picture one pixel off.
        IMGBlit(source.Get(), padded.Get(), 0, 0, side / 2 - 7 / 2, side / 2 - 4 / 2, 7, 4);
        // The half turn is 512 steps, so -128 here asks IMGRotate for 384.
        moire::IMGOwner model(IMGRotate(padded.Get(), angle + 512));
        EXPECT_TRUE(SameImage(turned->Get(), model.get()));
    }
}

// Whatever the angle and the shape, the turned picture stays inside the canvas: a white source
// leaves the canvas's outermost ring black, and the picture keeps about its area.
TEST(Cpp, RotateKeepsTheWholeSourceAtEveryAngle) {
    // 4 x 11 sat on the canvas edge at the angles just past 0 when the margin was too small.
    const std::pair<std::int32_t, std::int32_t> shapes[] = {{1, 1},   {2, 1},   {4, 11},  {40, 20},
                                                            {20, 40}, {33, 33}, {100, 7}, {3, 64}};
    for (const auto& [w, h] : shapes) {
        Image white(w, h);
        for (std::uint32_t& p : white.Pixels()) p = 0x00FFFFFF;
        // Large shapes try every eighth angle to save time: 40 x 20 = 800 pixels gives 128 angles,
        // while 4 x 11 = 44 pixels gets all 1024.
        const std::int32_t step = w * h > 500 ? 8 : 1;
        for (std::int32_t angle = 0; angle < 1024; angle += step) {
            moire::Result<Image> turned = moire::Rotate(white, angle);
            ASSERT_TRUE(turned);
            const std::int32_t cw = turned->Width(), ch = turned->Height();
            // A picture cut off by the canvas would leave white on its edge, so an outermost ring
            // that is black throughout shows that it ended before the border.
            bool ringBlack = true;
            for (std::int32_t x = 0; x < cw; ++x)
                ringBlack = ringBlack && turned->At(x, 0) == 0 && turned->At(x, ch - 1) == 0;
            for (std::int32_t y = 0; y < ch; ++y)
                ringBlack = ringBlack && turned->At(0, y) == 0 && turned->At(cw - 1, y) == 0;
            ASSERT_TRUE(ringBlack) << w << " x " << h << " at " << angle;
        }
    }
}

// A picture with a coloured 3 x 3 block in each corner.
Image cornered(std::int32_t w, std::int32_t h, const std::uint32_t (&corners)[4]) {
    // The colours go top left, top right, bottom left, bottom right. Both sides must be at least
    // 6, or the blocks overlap and the later colour wins; the smallest side used here is 9.
    Image source(w, h);
    for (std::int32_t y = 0; y < 3; ++y)
        for (std::int32_t x = 0; x < 3; ++x) {
            source.Put(x, y, corners[0]);
            source.Put(w - 1 - x, y, corners[1]);
            source.Put(x, h - 1 - y, corners[2]);
            source.Put(w - 1 - x, h - 1 - y, corners[3]);
        }
    return source;
}

// A 2:1 picture turned an eighth of a turn keeps all four corners, where IMGRotate of the
// picture itself cuts them; so do other shapes at other angles; and the turn is anticlockwise.
TEST(Cpp, RotateAnEighthOfAWideImageKeepsItsCorners) {
    const std::uint32_t corners[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFF00};
    const Image source = cornered(40, 20, corners);
    // An exact match is enough because turned pixels are expected to keep their colour, not to be
    // blended with neighbours. The 64-bit product keeps width times height from overflowing.
    const auto has = [](const IMG* image, std::uint32_t colour) {
        for (std::int64_t i = 0; i < std::int64_t{image->width} * image->height; ++i)
            if (image->pixels[i] == colour) return true;
        return false;
    };
    moire::Result<Image> turned = moire::Rotate(source, 128);
    ASSERT_TRUE(turned);
    for (std::uint32_t c : corners) EXPECT_TRUE(has(turned->Get(), c)) << std::hex << c;
    // The same turn on the unpadded picture. At least one corner must be missing, which shows that
    // the padding is what saves them.
    moire::IMGOwner cut(IMGRotate(source.Get(), 512 + 128));
    EXPECT_FALSE(has(cut.get(), corners[0]) && has(cut.get(), corners[1]) &&
                 has(cut.get(), corners[2]) && has(cut.get(), corners[3]));

    const std::pair<std::int32_t, std::int32_t> shapes[] = {{40, 20}, {20, 40}, {70, 10}, {9, 30}};
    for (const auto& [w, h] : shapes) {
        const Image other = cornered(w, h, corners);
        for (std::int32_t angle : {36, 64, 128, 200, 256, 384, 600, -128}) {
            moire::Result<Image> t = moire::Rotate(other, angle);
            ASSERT_TRUE(t);
            for (std::uint32_t c : corners)
                EXPECT_TRUE(has(t->Get(), c))
                    << w << " x " << h << " at " << angle << std::hex << ": no " << c;
        }
    }

    // Anticlockwise on the screen: after a quarter turn the top-left corner is bottom-left
    // and the top-right one top-left.
    moire::Result<Image> quarter = moire::Rotate(source, 256);
    ASSERT_TRUE(quarter);
    // The canvas is square, so one centre serves both axes. The top-left block covers -20 to -18
    // across and -10 to -8 down from the source's centre; a quarter turn anticlockwise takes (x,
    // y) to (y, -x), so it lands at -10 to -8 across and 18 to 20 down. The point read, (-9, 19),
    // is its middle, with a pixel to spare each way.
    const std::int32_t c = quarter->Width() / 2;
    EXPECT_EQ(quarter->At(c - 9, c + 19), corners[0]);
    EXPECT_EQ(quarter->At(c - 9, c - 18), corners[1]);
}

// ---- fonts, text screens, rendering ----

TEST(Cpp, FontsLoadWithTheShippedCellOrSayWhyNot) {
    moire::Result<Font> font = Font::Load(kShippedFont);
    ASSERT_TRUE(font) << font.Reason();
    EXPECT_EQ(font->CellWidth(), 8);
    EXPECT_EQ(font->CellHeight(), 8);
    // 128 pixels hold 16 cells of 8 in a row.
    EXPECT_EQ(font->Get()->image->width, 128);

    std::string reason;
    EXPECT_EQ(StdoutOf([&] { reason = Font::Load("/nonexistent/font.ppm").Reason(); }), "");
    EXPECT_EQ(reason, "cannot open the file: No such file or directory");
    // A cell needs both sides above zero. Make gives the refusal as a reason and the constructor
    // throws it, as with images.
    EXPECT_EQ(Font::Make(Image(8, 8), 0, 8).Reason(), "a font cell of 0 x 8 pixels");
    EXPECT_THROW(Font(Image(8, 8), 8, -1), moire::Error);
}

TEST(Cpp, FontDrawsAsFONTDrawChar) {
    moire::Result<Font> font = Font::Load(kShippedFont);
    ASSERT_TRUE(font);
    Image drawn(40, 10), model(40, 10);
    font->Draw('A', 3, 1, drawn);
    // The text contains a newline and, at x = 12 in an image 40 wide, has little room; whatever
    // FONTDrawLine does with either, DrawText has to do the same.
    font->DrawText("Hi!\nno", 12, 2, drawn);
    FONTDrawChar(font->Get(), 'A', 3, 1, model.Get());
    FONTDrawLine(font->Get(), "Hi!\nno", 12, 2, model.Get());
    EXPECT_TRUE(SameImage(drawn.Get(), model.Get()));
}

TEST_F(CppBudget, TextScreensAreMadeBlankOrSayWhyNot) {
    TextScreen screen(7, 3);
    EXPECT_EQ(screen.Width(), 7);
    EXPECT_EQ(screen.Height(), 3);
    // Making a TextScreen also makes its record the library's current screen.
    EXPECT_EQ(TXTSCRCurrent(), screen.Get());
    // A blank cell holds 32, the space character, and not 0.
    for (std::int32_t i = 0; i < 21; ++i) EXPECT_EQ(screen.Get()->cells[i], 32);
    screen.Print(1, 1, "ab");
    // Cells keep their sign: a code given as a negative 8-bit value reads back as -56, not as 200.
    screen.Put(0, 2, static_cast<std::int8_t>(-56));
    EXPECT_EQ(screen.At(2, 1), 'b');
    EXPECT_EQ(screen.At(0, 2), -56);
    // Outside the screen a read gives a blank, 32, where an image gives 0.
    EXPECT_EQ(screen.At(7, 0), 32);

    // 7 x 3 = 21 cells is one over. Cells are held against the same budget as pixels.
    BUDGETSetPixels(20);
    EXPECT_EQ(TextScreen::Blank(-2, 3).Reason(), "negative text screen size -2 x 3");
    EXPECT_EQ(TextScreen::Blank(7, 3).Reason(),
              "text screen of 7 x 3 cells exceeds the pixel budget of 20");
    EXPECT_THROW(TextScreen(5, 5), moire::Error);
}

// Each drawing operation of TextScreen stores what its TXTSCR function stores, clipping included.
TEST(Cpp, TextScreenOperationsAreTheTXTSCRFunctions) {
    // The arguments are picked for the edges: values too large for a byte or for 16 bits, text
    // running past the right side, and lines and rectangles whose ends lie off the 9 x 4 screen or
    // come in reverse order.
    const struct {
        const char* name;
        std::function<void(TextScreen&)> layer;
        std::function<void(TXTSCR*)> c;
    } rows[] = {
        {"Fill", [](TextScreen& s) { s.Fill(300); }, [](TXTSCR* s) { TXTSCRFill(s, 300); }},
        {"Put", [](TextScreen& s) { s.Put(8, 3, -56); },
         [](TXTSCR* s) { TXTSCRPut(s, 8, 3, -56); }},
        {"PutValue", [](TextScreen& s) { s.PutValue(0, 0, 70000); },
         [](TXTSCR* s) { TXTSCRPutValue(s, 0, 0, 70000); }},
        {"Print", [](TextScreen& s) { s.Print(7, 2, "abc\nde"); },
         [](TXTSCR* s) { TXTSCRPrint(s, 7, 2, "abc\nde"); }},
        {"HLine", [](TextScreen& s) { s.HLine(12, -3, 1, '='); },
         [](TXTSCR* s) { TXTSCRHLine(s, 12, -3, 1, '='); }},
        {"VLine", [](TextScreen& s) { s.VLine(-1, 9, 4, '|'); },
         [](TXTSCR* s) { TXTSCRVLine(s, -1, 9, 4, '|'); }},
        {"FillRect", [](TextScreen& s) { s.FillRect(8, 3, 2, -2, 5); },
         [](TXTSCR* s) { TXTSCRFillRect(s, 8, 3, 2, -2, 5); }},
        {"Line", [](TextScreen& s) { s.Line(-2, 0, 11, 4, '*'); },
         [](TXTSCR* s) { TXTSCRLine(s, -2, 0, 11, 4, '*'); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // New screens for each row keep one operation's cells out of the next. viaC is made last
        // and so becomes the current screen, which means the layer must draw on its own record and
        // not on the current one.
        TextScreen viaLayer(9, 4), viaC(9, 4);
        row.layer(viaLayer);
        row.c(viaC.Get());
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(viaLayer.At(x, y), viaC.Get()->cells[y * 9 + x]) << x << "," << y;
    }
}

// Records the C API made are taken over and freed once (the sanitizer build finds a leak or a
// double free); a released one is the caller's.
TEST(Cpp, FontsAndScreensTakeOverAndGiveUpRecords) {
    FONT* record = FONTNew();
    ASSERT_NE(record, nullptr);
    record->cellWidth = 8;
    record->cellHeight = 8;
    // The image becomes part of the font record, so handing the record to Font hands over both and
    // neither is freed here.
    record->image = IMGNewSized(16, 8);
    Font adopted(record);
    EXPECT_EQ(adopted.CellWidth(), 8);
    // The temporary Font dies at the end of this statement, but Release has already taken the
    // record out of it, so the pointer stays valid until FONTFree.
    FONT* given = Font(Image(8, 8)).Release();
    ASSERT_NE(given, nullptr);
    FONTFree(&given);

    TextScreen screen(TXTSCRNew());
    EXPECT_EQ(screen.Width(), 80);
    EXPECT_EQ(screen.Height(), 25);
    TXTSCR* cells = screen.Release();
    EXPECT_EQ(screen.Get(), nullptr);
    TXTSCRFree(&cells);
}

TEST(Cpp, RenderOfAnEightPixelFontIsTheDemosRender) {
    moire::Result<Font> font = Font::Load(kShippedFont);
    ASSERT_TRUE(font);
    TextScreen screen(12, 4);
    // Besides plain text over two lines, the screen gets a block of the low code 5 and, in its
    // last cell, the negative value -7, so unusual codes are held against the C renderer too.
    screen.Print(0, 0, "moire 0123\n~!{}");
    screen.FillRect(2, 2, 9, 3, 5);
    screen.PutValue(11, 3, -7);
    moire::Result<Image> rendered = moire::Render(screen, *font);
    ASSERT_TRUE(rendered);
    // 12 columns and 4 rows of 8 x 8 cells come to 96 x 32 pixels.
    Image model(96, 32);
    SCENERenderScreen(model.Get(), screen.Get(), font->Get());
    EXPECT_TRUE(SameImage(rendered->Get(), model.Get()));
}

// With another cell size each cell lands at (column × cell width, row × cell height), where
// SCENERenderScreen's fixed step of 8 would overlap them: a font of solid cells, one colour a
// code, shows it.
TEST(Cpp, RenderStepsByTheFontsCell) {
    // Width and height differ from each other and from 8, so swapping them or stepping by a fixed
    // 8 cannot give the right picture.
    constexpr std::int32_t kW = 3, kH = 2, kCodes = 4;
    Image glyphs(kW * kCodes, kH);
    for (std::int32_t code = 0; code < kCodes; ++code)
        for (std::int32_t y = 0; y < kH; ++y)
            for (std::int32_t x = 0; x < kW; ++x)
                glyphs.Put(code * kW + x, y, 0x00101010u * static_cast<std::uint32_t>(code + 1));
    Font font(std::move(glyphs), kW, kH);
    TextScreen screen(5, 3);
    // Five columns and four codes do not divide evenly, so each row starts one code later than the
    // row above: row 1 begins with 5 % 4 = 1. Neighbours then differ downwards as well as across.
    for (std::int32_t row = 0; row < 3; ++row)
        for (std::int32_t column = 0; column < 5; ++column)
            screen.PutValue(column, row, (row * 5 + column) % kCodes);
    moire::Result<Image> rendered = moire::Render(screen, font);
    ASSERT_TRUE(rendered);
    ASSERT_EQ(rendered->Width(), 5 * kW);
    ASSERT_EQ(rendered->Height(), 3 * kH);
    for (std::int32_t y = 0; y < 3 * kH; ++y)
        for (std::int32_t x = 0; x < 5 * kW; ++x) {
            // Dividing by the cell size finds the cell a pixel belongs to. Pixel (7, 3) is column
            // 7 / 3 = 2, row 3 / 2 = 1, with code (5 + 2) % 4 = 3 and so colour 0x00404040. Code 0
            // is 0x00101010, not black, so an undrawn cell would be noticed.
            const std::int32_t code = screen.At(x / kW, y / kH);
            ASSERT_EQ(rendered->At(x, y), 0x00101010u * static_cast<std::uint32_t>(code + 1))
                << x << "," << y;
        }
}

}  // namespace
