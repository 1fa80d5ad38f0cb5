/*
 * Checks the text screen's operations by running each on a small screen and comparing the result
 * with literal rows of text, single cell values or the bytes of a dump. Most tests build their
 * screen through one helper, which creates it and then resizes it, and line tests add a second
 * helper that draws on a fresh screen and returns its picture. Two pieces of state outlive a
 * single call: the current screen, which creating a screen replaces, and the pixel budget, which
 * must be put back after it is lowered. The tables concentrate on clipping, reversed ends and
 * coordinates near the 32-bit limits.
 */
#include "moire/text/txtscr.h"
#include "moire/util/budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/capture.h"
#include "tests/support/owners.h"
#include "tests/support/picture.h"

namespace {

using Screen = ScreenPtr;

// Creation comes first and the size second, so every screen made here passes through the default
// 80 x 25 and also becomes the current screen. The resize blanks the cells, which lets callers
// compare against a picture that holds only what they drew.
Screen MakeScreen(std::int32_t width, std::int32_t height) {
    Screen screen(TXTSCRNew());
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_NE(screen, nullptr);
    TXTSCRSetSize(screen.get(), width, height);
    return screen;
}

TEST(TxtScrNew, IsBlank80x25AndBecomesCurrent) {
    Screen first(TXTSCRNew());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TXTSCRCurrent(), first.get());
    EXPECT_EQ(first->width, 80);
    EXPECT_EQ(first->height, 25);
    EXPECT_EQ(Picture(first.get()), Blank(80, 25));

    // The mark goes into the first screen before the second exists, so cells shared between the
    // two, or a creation that blanked the older screen, would show up in the checks below.
    TXTSCRPut(first.get(), 1, 1, 'x');
    Screen second(TXTSCRNew());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(TXTSCRCurrent(), second.get());
    EXPECT_EQ(Cell(first.get(), 1, 1), 'x');
    EXPECT_EQ(Cell(second.get(), 1, 1), 32);

    // Resizing does not move the current screen.
    TXTSCRSetSize(first.get(), 4, 4);
    EXPECT_EQ(TXTSCRCurrent(), second.get());
}

TEST(TxtScrSetSize, BlanksEveryCellEvenAtTheSameSize) {
    Screen screen = MakeScreen(6, 3);
    // The cells are filled first so that the blanks seen afterwards can only come from the resize.
    // A shortcut that returned early when the size is unchanged would leave the 'z' cells and fail
    // here.
    TXTSCRFill(screen.get(), 'z');
    TXTSCRSetSize(screen.get(), 6, 3);
    EXPECT_EQ(Picture(screen.get()), Blank(6, 3));
    TXTSCRFill(screen.get(), 'z');
    TXTSCRSetSize(screen.get(), 2, 5);
    EXPECT_EQ(Picture(screen.get()), Blank(2, 5));
}

TEST(TxtScrSetSize, UnusableSizesLeaveAnEmptyScreenThatDrawsNothing) {
    // Negative sizes, and sizes whose cell count leaves the signed 32-bit range: 46341 x 46341 is
    // 2147488281, just above INT_MAX at 2147483647, and INT_MAX x 2 is about twice the limit.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {
        {-1, 5}, {5, -1}, {INT_MIN, INT_MIN}, {46341, 46341}, {INT_MAX, 2}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        // Starting from a usable 3 x 3 screen shows that a refused size drops the old cells and
        // sets both dimensions to 0, rather than keeping the previous size.
        Screen screen = MakeScreen(3, 3);
        TXTSCRSetSize(screen.get(), width, height);
        EXPECT_EQ(screen->width, 0);
        EXPECT_EQ(screen->height, 0);
        // Every operation must stay inside the (absent) cells.
        TXTSCRFill(screen.get(), 1);
        TXTSCRPut(screen.get(), 0, 0, 'a');
        TXTSCRPrint(screen.get(), 0, 0, "abc");
        TXTSCRFillRect(screen.get(), -9, -9, 9, 9, 'a');
        TXTSCRLine(screen.get(), 0, 0, 5, 5, 'a');
    }
}

// The cells ask the pixel budget like an image's pixels: 46340 x 46340 cells (8 GiB) are
// refused at once, and a lowered budget refuses the screen one cell beyond it.
TEST(TxtScrSetSize, CellsAskThePixelBudget) {
    // 46340 x 46340 is 2147395600 cells, which still fits in 32 bits, so its refusal comes from
    // the budget and not from an overflow check. The two small rows pin the boundary: 10 x 10
    // meets a budget of 100 exactly and is made, while 101 x 1 is refused.
    const struct {
        std::int64_t budget;
        std::int32_t width, height;
        bool made;
    } cases[] = {
        {BUDGETDefaultPixels, 46340, 46340, false},
        {BUDGETDefaultPixels, 16384, 16385, false},
        {100, 10, 10, true},
        {100, 101, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // The screen is made before the budget is lowered: its creation at 80 x 25 takes 2000
        // cells, far more than the 100 some rows allow.
        Screen screen = MakeScreen(3, 3);
        BUDGETSetPixels(c.budget);
        TXTSCRSetSize(screen.get(), c.width, c.height);
        // The budget belongs to no screen, so it is restored before anything else runs. Otherwise
        // the next row's screen, and later tests, would be created under the lowered limit.
        BUDGETSetPixels(BUDGETDefaultPixels);
        EXPECT_EQ(screen->cells != nullptr, c.made);
        EXPECT_EQ(screen->width, c.made ? c.width : 0);
        EXPECT_EQ(screen->height, c.made ? c.height : 0);
    }
}

// A zero width is a valid size, unlike a negative one: the height of 4 is kept instead of being
// reset to 0. Row 1 of the run below is therefore inside the screen, and only clipping the columns
// keeps it from writing.
TEST(TxtScrSetSize, ZeroColumnsIsAnEmptyScreenOfRows) {
    Screen screen = MakeScreen(0, 4);
    EXPECT_EQ(screen->width, 0);
    EXPECT_EQ(screen->height, 4);
    TXTSCRFill(screen.get(), 1);
    TXTSCRHLine(screen.get(), -3, 3, 1, 'a');
}

TEST(TxtScrFill, StoresTheFullValue) {
    Screen screen = MakeScreen(3, 2);
    // All four bytes of the value differ, so a fill that narrowed it to a character would store
    // 0x78 and be caught.
    TXTSCRFill(screen.get(), 0x12345678);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 3; ++x) EXPECT_EQ(Cell(screen.get(), x, y), 0x12345678);
}

// Put takes an 8-bit signed code and widens it, so 200 becomes 200 - 256 = -56 and 0x80 becomes
// -128. PutValue takes the whole cell value, and 300 and -70000, which no 8-bit code can hold,
// come back as they were given.
TEST(TxtScrPut, SignExtendsCodesAndStoresValuesUnchanged) {
    Screen screen = MakeScreen(4, 3);
    TXTSCRPut(screen.get(), 0, 0, 65);
    TXTSCRPut(screen.get(), 1, 0, static_cast<std::int8_t>(200));
    TXTSCRPut(screen.get(), 2, 0, static_cast<std::int8_t>(0x80));
    TXTSCRPutValue(screen.get(), 3, 2, 300);
    TXTSCRPutValue(screen.get(), 0, 2, -70000);
    EXPECT_EQ(Cell(screen.get(), 0, 0), 65);
    EXPECT_EQ(Cell(screen.get(), 1, 0), -56);
    EXPECT_EQ(Cell(screen.get(), 2, 0), -128);
    EXPECT_EQ(Cell(screen.get(), 3, 2), 300);
    EXPECT_EQ(Cell(screen.get(), 0, 2), -70000);
}

TEST(TxtScrPut, ClipsEveryPositionOffTheScreen) {
    // The first two positions lie one step past the right and bottom edges. The column needs its
    // own check: with cells stored row by row, (4, 0) on a screen 4 wide would be index 4, which
    // is the first cell of row 1.
    const std::pair<std::int32_t, std::int32_t> outside[] = {
        {4, 0}, {0, 3}, {-1, 0}, {0, -1}, {INT_MAX, 0}, {0, INT_MIN}, {INT_MIN, INT_MAX}};
    Screen screen = MakeScreen(4, 3);
    for (auto [x, y] : outside) {
        TXTSCRPut(screen.get(), x, y, 'a');
        TXTSCRPutValue(screen.get(), x, y, 300);
    }
    EXPECT_EQ(Picture(screen.get()), Blank(4, 3));
}

// A newline moves down one row and back to the starting column, even when that column is off the
// screen. From x = -2, "abcd" loses a and b and puts c in column 0, the empty line still uses up a
// row, and of "xyz" only z is visible. In the last row of the table the text runs past INT_MAX in
// both directions, so advancing the position must not overflow.
TEST(TxtScrPrint, WritesRowsFromTheStartColumnAndClips) {
    struct Case {
        const char* name;
        std::int32_t x, y;
        const char* text;
        std::vector<std::string> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"newline returns to the start column", 5, 2, "HI\nJ", {"........", "........", ".....HI.", ".....J..", "........"}},
        {"right edge drops the rest of the row", 6, 0, "HIJ\nKLM", {"......HI", "......KL", "........", "........", "........"}},
        {"left of the screen", -2, 1, "abcd\n\nxyz", {"........", "cd......", "........", "z.......", "........"}},
        {"above and below the screen", 0, -1, "top\nmid\n\n\n\n\nlow", {"mid.....", "........", "........", "........", "........"}},
        {"spaces and control characters are written", 0, 0, "a b\t", {"a.b9....", "........", "........", "........", "........"}},
        {"near the coordinate limits", INT_MAX - 1, INT_MAX - 1, "abc\nd\ne", Blank(8, 5)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen = MakeScreen(8, 5);
        TXTSCRPrint(screen.get(), c.x, c.y, c.text);
        // In these pictures a blank cell appears as a dot and the tab's code 9 as the digit 9,
        // which is how "a b\t" becomes "a.b9".
        EXPECT_EQ(Picture(screen.get()), c.expected);
    }
}

TEST(TxtScrPrint, OverwritesWithSpacesAndSignExtends) {
    Screen screen = MakeScreen(4, 1);
    TXTSCRFill(screen.get(), 'z');
    // The space must replace the 'z' under it, and the byte 0xC8 must be stored as -56, just as
    // Put stores it. Cell 2 keeps its 'z', so the terminating zero is not written.
    TXTSCRPrint(screen.get(), 0, 0, " \xC8");
    EXPECT_EQ(Cell(screen.get(), 0, 0), 32);
    EXPECT_EQ(Cell(screen.get(), 1, 0), -56);
    EXPECT_EQ(Cell(screen.get(), 2, 0), 'z');
    TXTSCRPrint(screen.get(), 3, 0, "\t");
    EXPECT_EQ(Cell(screen.get(), 3, 0), '\t');
    TXTSCRPrint(screen.get(), 0, 0, nullptr);
    EXPECT_EQ(Cell(screen.get(), 0, 0), 32);
}

TEST(TxtScrRuns, HLineAndVLineClipToTheScreen) {
    struct Case {
        const char* name;
        bool vertical;
        // The ends of the run are a and b, in either order; fixed is the coordinate that stays the
        // same, the row for a horizontal run and the column for a vertical one.
        std::int32_t a, b, fixed;
        std::vector<std::string> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"reversed ends", false, 5, 2, 1, {"......", "..####", "......", "......"}},
        {"wider than the screen", false, -5, 200, 3, {"......", "......", "......", "######"}},
        {"row above", false, 0, 5, -1, Blank(6, 4)},
        {"row below", false, 0, 5, 4, Blank(6, 4)},
        {"wholly right", false, 6, 9, 0, Blank(6, 4)},
        {"wholly left", false, -9, -1, 0, Blank(6, 4)},
        {"single cell", false, 0, 0, 0, {"#.....", "......", "......", "......"}},
        {"extreme ends", false, INT_MAX, INT_MIN, 2, {"......", "......", "######", "......"}},
        {"column, reversed ends", true, 2, 1, 4, {"......", "....#.", "....#.", "......"}},
        {"column, taller than the screen", true, -5, 200, 0, {"#.....", "#.....", "#.....", "#....."}},
        {"column left", true, 0, 3, -1, Blank(6, 4)},
        {"column right", true, 0, 3, 6, Blank(6, 4)},
        {"column wholly below", true, 4, 9, 0, Blank(6, 4)},
        {"column, extreme ends", true, INT_MIN, INT_MAX, 5, {".....#", ".....#", ".....#", ".....#"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen = MakeScreen(6, 4);
        if (c.vertical) {
            TXTSCRVLine(screen.get(), c.a, c.b, c.fixed, '#');
        } else {
            TXTSCRHLine(screen.get(), c.a, c.b, c.fixed, '#');
        }
        EXPECT_EQ(Picture(screen.get()), c.expected);
    }
}

TEST(TxtScrFillRect, ClipsAndAcceptsCornersInAnyOrder) {
    struct Case {
        const char* name;
        std::int32_t x1, y1, x2, y2;
        std::vector<std::string> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"over the top-left corner", -5, -5, 2, 1, {"###...", "###...", "......", "......"}},
        {"over the bottom-right corner", 4, 2, 90, 90, {"......", "......", "....##", "....##"}},
        {"covering everything", INT_MIN, INT_MIN, INT_MAX, INT_MAX, {"######", "######", "######", "######"}},
        {"one cell", 3, 1, 3, 1, {"......", "...#..", "......", "......"}},
        {"wholly left", -9, 0, -1, 3, Blank(6, 4)},
        {"wholly right", 6, 0, 9, 3, Blank(6, 4)},
        {"wholly above", 0, -3, 5, -1, Blank(6, 4)},
        {"wholly below", 0, 4, 5, 9, Blank(6, 4)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each order of the corners gets a fresh screen, since drawing over the earlier result
        // would hide cells that the later call missed.
        Screen forward = MakeScreen(6, 4);
        TXTSCRFillRect(forward.get(), c.x1, c.y1, c.x2, c.y2, '#');
        EXPECT_EQ(Picture(forward.get()), c.expected);
        Screen backward = MakeScreen(6, 4);
        TXTSCRFillRect(backward.get(), c.x2, c.y2, c.x1, c.y1, '#');
        EXPECT_EQ(Picture(backward.get()), c.expected);
        // Only the x values are swapped here, so the corners cannot be put right by exchanging
        // them as pairs: each axis has to be ordered on its own.
        Screen mixed = MakeScreen(6, 4);
        TXTSCRFillRect(mixed.get(), c.x2, c.y1, c.x1, c.y2, '#');
        EXPECT_EQ(Picture(mixed.get()), c.expected);
    }
}

// Returns the exact bytes of a dump, zero bytes included, by sending it through a temporary file.
// That file is opened in binary mode, so newlines are not translated, and it disappears when
// closed.
std::string DumpToString(const TXTSCR* screen) {
    std::FILE* stream = std::tmpfile();
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) return {};
    TXTSCRDump(screen, stream);
    // A stream open for both writing and reading needs a repositioning call between the two, and
    // this one also brings reading back to the first byte.
    std::rewind(stream);
    std::string bytes;
    // The result is kept as an int so that a byte of 0xFF stays distinct from EOF; it is narrowed
    // only once it is known to be a byte.
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
        bytes += static_cast<char>(c);
    }
    std::fclose(stream);
    return bytes;
}

// A newline comes before each row and none follows the last. Trailing blanks are written out as
// spaces, and a screen of 0 columns and 3 rows still gives its three newlines.
TEST(TxtScrDump, WritesEveryColumnOfEveryRow) {
    Screen screen = MakeScreen(3, 2);
    TXTSCRPrint(screen.get(), 0, 0, "pqr\nstu");
    EXPECT_EQ(DumpToString(screen.get()), "\npqr\nstu");

    Screen column = MakeScreen(1, 3);
    TXTSCRPrint(column.get(), 0, 0, "a\nb\nc");
    EXPECT_EQ(DumpToString(column.get()), "\na\nb\nc");

    Screen row = MakeScreen(4, 1);
    EXPECT_EQ(DumpToString(row.get()), "\n    ");

    Screen empty = MakeScreen(0, 3);
    EXPECT_EQ(DumpToString(empty.get()), "\n\n\n");
}

TEST(TxtScrDump, WritesTheLowByteOfEachCell) {
    Screen screen = MakeScreen(3, 1);
    TXTSCRPutValue(screen.get(), 0, 0, 300);
    TXTSCRPut(screen.get(), 1, 0, static_cast<std::int8_t>(200));
    TXTSCRPutValue(screen.get(), 2, 0, 0);
    // 300 is 0x12C and leaves 0x2C, and -56 leaves 0xC8. The length of 4 is given explicitly
    // because the last expected byte is zero, where a plain C string would end.
    EXPECT_EQ(DumpToString(screen.get()), std::string("\n\x2C\xC8\0", 4));
}

TEST(TxtScrDump, FlushesAndLeavesTheStreamOpen) {
    Screen screen = MakeScreen(2, 1);
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    TXTSCRDump(screen.get(), stream);
    EXPECT_EQ(std::fputc('!', stream), '!');
    // One newline, two blanks and the '!' make 4 bytes, so the dump left the position right after
    // its own output.
    EXPECT_EQ(std::ftell(stream), 4);
    std::fclose(stream);
}

struct LineCase {
    const char* name;
    std::int32_t x1, y1, x2, y2;
    std::vector<std::string> expected;
};

// Uses a new blank screen for every call, so two pictures can differ only through the ends that
// were passed.
std::vector<std::string> DrawLine(std::int32_t width, std::int32_t height, std::int32_t x1,
                                  std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    Screen screen = MakeScreen(width, height);
    TXTSCRLine(screen.get(), x1, y1, x2, y2, '#');
    return Picture(screen.get());
}

// The line takes one cell per step along its longer axis and the nearest cell across it. From (0,
// 0) to (9, 3) the row is x / 3 rounded: columns 0 and 1 give row 0, columns 2 to 4 row 1, 5 to 7
// row 2, and 8 and 9 row 3. A line that starts off the screen keeps the cells of the full line and
// is not redrawn from the edge.
TEST(TxtScrLine, DrawsTheSameCellsFromEitherEnd) {
    // clang-format off
    const LineCase cases[] = {
        {"shallow, going down", 0, 0, 9, 3, {"##........", "..###.....", ".....###..", "........##", "..........", ".........."}},
        {"shallow, going up", 0, 5, 9, 2, {"..........", "..........", "........##", ".....###..", "..###.....", "##........"}},
        {"steep, going down", 1, 0, 3, 5, {".#........", ".#........", "..#.......", "..#.......", "...#......", "...#......"}},
        {"steep, going up: the mirror image of going down", 1, 5, 3, 0, {"...#......", "...#......", "..#.......", "..#.......", ".#........", ".#........"}},
        {"single point", 4, 2, 4, 2, {"..........", "..........", "....#.....", "..........", "..........", ".........."}},
        {"horizontal", 7, 1, 2, 1, {"..........", "..######..", "..........", "..........", "..........", ".........."}},
        {"vertical", 8, 4, 8, 1, {"..........", "........#.", "........#.", "........#.", "........#.", ".........."}},
        {"diagonal, going down", 2, 1, 6, 5, {"..........", "..#.......", "...#......", "....#.....", ".....#....", "......#..."}},
        {"diagonal, going up", 0, 5, 5, 0, {".....#....", "....#.....", "...#......", "..#.......", ".#........", "#........."}},
        {"steep with one column step", 5, 0, 6, 5, {".....#....", ".....#....", ".....#....", "......#...", "......#...", "......#..."}},
        {"partly off screen", -3, -1, 12, 4, {"##........", "..###.....", ".....###..", "........##", "..........", ".........."}},
        {"wholly left", -9, 0, -1, 5, Blank(10, 6)},
        {"wholly right", 10, 0, 19, 5, Blank(10, 6)},
        {"wholly above", 0, -9, 9, -1, Blank(10, 6)},
        {"wholly below", 0, 6, 9, 9, Blank(10, 6)},
    };
    // clang-format on
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawLine(10, 6, c.x1, c.y1, c.x2, c.y2), c.expected);
        EXPECT_EQ(DrawLine(10, 6, c.x2, c.y2, c.x1, c.y1), c.expected);
    }
}

// Ends far beyond the screen: the walk must stay defined and quick, and give the cells the
// line has on the screen.
TEST(TxtScrLine, FarOffScreenEnds) {
    // clang-format off
    const LineCase cases[] = {
        {"horizontal across the whole range", INT_MIN, 2, INT_MAX, 2, {"......", "......", "######", "......"}},
        {"shallow across the whole range", INT_MIN, 1, INT_MAX, 2, {"......", "######", "......", "......"}},
        {"steep across the whole range", 3, INT_MIN, 4, INT_MAX, {"...#..", "...#..", "...#..", "...#.."}},
        {"steep upward across the whole range", 3, INT_MAX, 4, INT_MIN, {"...#..", "...#..", "...#..", "...#.."}},
        {"vertical across the whole range", 5, INT_MAX, 5, INT_MIN, {".....#", ".....#", ".....#", ".....#"}},
        {"diagonal, going up", -(1 << 30), (1 << 30) + 3, 1 << 30, -(1 << 30) + 3, {"...#..", "..#...", ".#....", "#....."}},
        {"half slope through the screen", -1000000, -500000, 1000000, 500000, {"#.....", ".##...", "...##.", ".....#"}},
        {"diagonal from one corner of the range to the other", INT_MIN, INT_MIN, INT_MAX, INT_MAX, {"#.....", ".#....", "..#...", "...#.."}},
    };
    // clang-format on
    for (const LineCase& c : cases) {
        // INT_MIN to INT_MAX spans 4294967295 steps, more than a signed 32-bit difference can hold
        // and far too many to walk one by one. The half slope row also pins the ties: column 1
        // lies at height 0.5 and takes row 1, column 3 lies at 1.5 and takes row 2, whichever end
        // comes first.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawLine(6, 4, c.x1, c.y1, c.x2, c.y2), c.expected);
        EXPECT_EQ(DrawLine(6, 4, c.x2, c.y2, c.x1, c.y1), c.expected);
    }
}

// Every line between two cells of the screen is an unbroken chain from one end to the other:
// one cell per step along its longer axis, neighbours at most one step apart across it.
TEST(TxtScrLine, EveryOnScreenLineJoinsItsEnds) {
    constexpr std::int32_t kWidth = 12;
    constexpr std::int32_t kHeight = 9;
    for (std::int32_t x1 = 0; x1 < kWidth; ++x1)
        for (std::int32_t y1 = 0; y1 < kHeight; ++y1)
            for (std::int32_t x2 = 0; x2 < kWidth; ++x2)
                for (std::int32_t y2 = 0; y2 < kHeight; ++y2) {
                    const auto picture = DrawLine(kWidth, kHeight, x1, y1, x2, y2);
                    // An exact diagonal counts as steep here, but either choice would do, as both
                    // axes then have the same number of steps.
                    const bool steep = std::abs(y2 - y1) >= std::abs(x2 - x1);
                    const std::int32_t majorFrom = steep ? std::min(y1, y2) : std::min(x1, x2);
                    const std::int32_t majorTo = steep ? std::max(y1, y2) : std::max(x1, x2);
                    std::int32_t previousMinor = -1;
                    // Pictures are indexed by row first, so y comes before x.
                    bool joined = picture[y1][x1] == '#' && picture[y2][x2] == '#';
                    std::int32_t cells = 0;
                    for (const auto& row : picture)
                        for (char cell : row) cells += cell == '#';
                    // The total alone would allow two cells in one step and none in another.
                    // Together with the loop below, which requires a cell at every step, it leaves
                    // exactly one per step.
                    joined = joined && cells == majorTo - majorFrom + 1;
                    for (std::int32_t major = majorFrom; joined && major <= majorTo; ++major) {
                        std::int32_t minor = -1;
                        const std::int32_t limit = steep ? kWidth : kHeight;
                        for (std::int32_t m = 0; m < limit; ++m) {
                            const char cell = steep ? picture[major][m] : picture[m][major];
                            if (cell == '#') minor = m;
                        }
                        // A minor of -1 means that the step has no cell, and a previousMinor of -1
                        // marks the first step, which has no neighbour to compare with.
                        joined = minor >= 0 &&
                                 (previousMinor < 0 || std::abs(minor - previousMinor) <= 1);
                        previousMinor = minor;
                    }
                    ASSERT_TRUE(joined)
                        << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")";
                }
}

// Ends off the screen too: the order of the ends never matters, and a steep line is the
// mirror image of its reflection across the rows.
TEST(TxtScrLine, OrderOfEndsAndReflectionDoNotMatter) {
    constexpr std::int32_t kWidth = 7;
    constexpr std::int32_t kHeight = 5;
    auto mirrored = [](std::vector<std::string> rows) {
        return std::vector<std::string>(rows.rbegin(), rows.rend());
    };
    // Ends reach three cells beyond each side, so lines that cross a corner or miss the screen are
    // covered as well: 13 x 11 positions for each end, or 20449 ordered pairs.
    for (std::int32_t x1 = -3; x1 < kWidth + 3; ++x1)
        for (std::int32_t y1 = -3; y1 < kHeight + 3; ++y1)
            for (std::int32_t x2 = -3; x2 < kWidth + 3; ++x2)
                for (std::int32_t y2 = -3; y2 < kHeight + 3; ++y2) {
                    const auto forward = DrawLine(kWidth, kHeight, x1, y1, x2, y2);
                    ASSERT_EQ(forward, DrawLine(kWidth, kHeight, x2, y2, x1, y1))
                        << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")";
                    // Only steep lines and diagonals are held to the reflection. A shallow line is
                    // rounded along the very axis being flipped, so its ties between two rows
                    // would have to fall the other way in the mirror.
                    if (std::abs(y2 - y1) >= std::abs(x2 - x1)) {
                        // Row y maps to 4 - y: row 0 trades places with row 4, and an end at -3,
                        // above the screen, moves to 7, equally far below it.
                        const std::int32_t flip = kHeight - 1;
                        ASSERT_EQ(mirrored(forward),
                                  DrawLine(kWidth, kHeight, x1, flip - y1, x2, flip - y2))
                            << "(" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << ")";
                    }
                }
}

// A null screen (or text, or stream) is ignored: no operation falls back on the current
// screen in its place, and none prints anything.
TEST(TxtScrNullScreen, OperationsLeaveTheCurrentScreenAndPrintNothing) {
    // A current screen has to exist for this test to mean anything, since a call that wrongly fell
    // back on it would otherwise have nothing to change.
    Screen current = MakeScreen(4, 3);
    ASSERT_EQ(TXTSCRCurrent(), current.get());
    // A non-blank fill makes even a stray blanking visible, and the 4 x 3 size differs from the 3
    // x 3 passed with the null screen, so a misdirected resize would show too.
    TXTSCRFill(current.get(), 'z');
    const std::vector<std::string> before = Picture(current.get());
    EXPECT_EQ(StdoutOf([&] {
                  TXTSCRSetSize(nullptr, 3, 3);
                  TXTSCRFill(nullptr, 1);
                  TXTSCRPut(nullptr, 0, 0, 'a');
                  TXTSCRPutValue(nullptr, 0, 0, 1);
                  TXTSCRPrint(nullptr, 0, 0, "a");
                  TXTSCRPrint(current.get(), 0, 0, nullptr);
                  TXTSCRHLine(nullptr, 0, 1, 0, 'a');
                  TXTSCRVLine(nullptr, 0, 1, 0, 'a');
                  TXTSCRFillRect(nullptr, 0, 0, 1, 1, 'a');
                  TXTSCRLine(nullptr, 0, 0, 1, 1, 'a');
                  // Standard output is being captured here, so a dump of the current screen in
                  // place of the null one would make the captured text non-empty.
                  TXTSCRDump(nullptr, stdout);
                  TXTSCRDump(current.get(), nullptr);
              }),
              "");
    EXPECT_EQ(current->width, 4);
    EXPECT_EQ(current->height, 3);
    EXPECT_EQ(Picture(current.get()), before);
}

}  // namespace
