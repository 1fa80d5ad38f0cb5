/*
 * Checks the glyph strings of a 6 × 6 letter font and the cells they ink on a text screen, then
 * the plain one-cell-per-character ASCFONTPrint. The fixture makes the screen first and the font
 * second, because a new font binds to the current text screen. After that each drawing resizes the
 * same screen, draws one glyph and compares the rows read back. The tests rely on a resize leaving
 * the screen blank, since they do not clear it themselves.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "moire/fx/ascfont.h"
#include "tests/support/owners.h"
#include "tests/support/picture.h"

namespace {

constexpr std::int32_t kBlank = 32;

class Ascfont : public testing::Test {
  protected:
    void SetUp() override {
        TestScreen(80, 50);
        font_.reset(ASCFONTNew());
        ASSERT_NE(font_, nullptr);
    }

    // The picture of one glyph drawn at (x, y) on a blank screen of the given size.
    std::vector<std::string> DrawOn(std::int32_t width, std::int32_t height, std::int32_t x,
                                    std::int32_t y, std::int32_t code) {
        // The font is not made again after a resize; it keeps pointing at the one shared screen.
        TXTSCR* screen = TestScreen(width, height);
        ASCFONTDrawChar(font_.get(), x, y, code);
        return Picture(screen);
    }

    bool DrawsNothing(std::int32_t x, std::int32_t y, std::int32_t code) {
        TXTSCR* screen = TestScreen(80, 50);
        ASCFONTDrawChar(font_.get(), x, y, code);
        // Compares the exact cell codes, so a stray code without a printable picture counts as
        // drawn too.
        for (std::int32_t v : Cells(screen)) {
            if (v != kBlank) return false;
        }
        return true;
    }

    // May be null: code 127 lies within the count of 128 but has no glyph.
    const char* Glyph(int code) const { return font_->glyphs[code]; }

    AscfontPtr font_;
};

TEST_F(Ascfont, NewFontSharesTheStaticDescription) {
    EXPECT_EQ(font_->screen, TXTSCRCurrent());
    EXPECT_EQ(font_->glyphWidth, 6);
    EXPECT_EQ(font_->glyphHeight, 6);
    EXPECT_EQ(font_->count, 128);
    AscfontPtr other(ASCFONTNew());
    // Compares addresses, not contents: both fonts point to one glyph table.
    EXPECT_EQ(other->glyphs, font_->glyphs);
}

TEST_F(Ascfont, GlyphStringsAreSixLines) {
    // A line may be shorter than the glyph is wide. The A takes five lines of 7 characters and a
    // bare newline, 36 in all, while the g takes 42, so rows must be found by their newlines and
    // not at a fixed distance.
    EXPECT_STREQ(Glyph('A'),
                 "##### \n"
                 "#   # \n"
                 "##### \n"
                 "#   # \n"
                 "#   # \n"
                 "\n");
    EXPECT_STREQ(Glyph('g'),
                 "      \n"
                 "  ##  \n"
                 " #  # \n"
                 "  ### \n"
                 "    # \n"
                 " ###  \n");
    EXPECT_STREQ(Glyph('"'),
                 " \" \"  \n"
                 " \" \"  \n"
                 "      \n"
                 "      \n"
                 "      \n"
                 "\n");
    EXPECT_STREQ(Glyph(26),
                 "# ### \n"
                 "# # # \n"
                 "# ### \n"
                 "# # # \n"
                 "# # # \n"
                 "\n");
    // Both sides are pointers, so this asks for the very same string and not just an equal one.
    EXPECT_EQ(Glyph('\n'), Glyph(0));
    EXPECT_EQ(Glyph(127), nullptr);
}

TEST_F(Ascfont, LetterAAtTheOrigin) {
    const std::vector<std::string> expected = {
        "#####...", "#...#...", "#####...", "#...#...", "#...#...", "........", "........",
    };
    EXPECT_EQ(DrawOn(8, 7, 0, 0, 'A'), expected);
}

TEST_F(Ascfont, GlyphStraddlingTheLeftEdgeIsClipped) {
    const std::vector<std::string> expected = {
        "##....", ".#....", "##....", ".#....", ".#....", "......",
    };
    // At x = -3 glyph columns 3 to 5 land on screen columns 0 to 2, so the full bar leaves two
    // inked cells and the two legs leave only the right one, in column 1.
    EXPECT_EQ(DrawOn(6, 6, -3, 0, 'A'), expected);
}

TEST_F(Ascfont, GlyphStraddlingTheRightAndBottomEdgesIsClipped) {
    const std::vector<std::string> expected = {
        "......", "......", "......", "....##", "....#.",
    };
    // From (4, 3) on a 6 × 5 screen only the glyph's first two columns and first two rows fit.
    EXPECT_EQ(DrawOn(6, 5, 4, 3, 'A'), expected);
}

TEST_F(Ascfont, AtColumn78OnlyTheFirstTwoColumnsShow) {
    TXTSCR* screen = TestScreen(80, 50);
    ASCFONTDrawChar(font_.get(), 78, 10, 'A');
    const char* rows[] = {"##", "#.", "##", "#.", "#."};
    for (std::int32_t r = 0; r < 5; ++r) {
        EXPECT_EQ(Picture(screen)[10 + r].substr(78), rows[r]) << "row " << r;
    }
}

// The name also becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct NothingCase {
    const char* name;
    std::int32_t x, y, code;
};

class AscfontDrawsNothing : public Ascfont, public testing::WithParamInterface<NothingCase> {};

TEST_P(AscfontDrawsNothing, LeavesTheScreenBlank) {
    const NothingCase& c = GetParam();
    EXPECT_TRUE(DrawsNothing(c.x, c.y, c.code));
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const NothingCase& c, std::ostream* os) {
    *os << c.name;
}

// The position cases sit on both sides of each limit: at x = -6 the glyph covers columns -6 to -1
// and just misses the screen. At INT32_MAX, adding a column offset in 32 bits would overflow. Code
// -56 is the byte 200 read as a signed char, 200 - 256.
INSTANTIATE_TEST_SUITE_P(
    Cases, AscfontDrawsNothing,
    testing::Values(
        NothingCase{"Space", 10, 10, 32}, NothingCase{"Delete", 10, 10, 127},
        NothingCase{"Code128", 10, 10, 128}, NothingCase{"MinusOne", 10, 10, -1},
        NothingCase{"Code200", 10, 10, 200}, NothingCase{"Byte200", 10, 10, -56},
        NothingCase{"MinCode", 10, 10, INT32_MIN}, NothingCase{"MaxCode", 10, 10, INT32_MAX},
        NothingCase{"RightOfScreen", 80, 10, 'A'}, NothingCase{"FarLeft", -7, 10, 'A'},
        NothingCase{"BelowScreen", 10, 50, 'A'}, NothingCase{"FarAbove", 10, -7, 'A'},
        NothingCase{"JustLeftStillTestedIn", -6, 10, 'A'},
        NothingCase{"JustAboveStillTestedIn", 10, -6, 'A'}, NothingCase{"MinX", INT32_MIN, 10, 'A'},
        NothingCase{"MaxX", INT32_MAX, 10, 'A'}, NothingCase{"MinY", 10, INT32_MIN, 'A'},
        NothingCase{"MaxY", 10, INT32_MAX, 'A'},
        NothingCase{"MaxXMinY", INT32_MAX, INT32_MIN, 'W'}),
    [](const testing::TestParamInfo<NothingCase>& info) { return info.param.name; });

// Each glyph keeps to its 6 × 6 box: nothing in its last column, nothing in its sixth row
// except for g, j, p and q, and its ink is 35 except for the quotation mark and the at sign.
TEST_F(Ascfont, EveryGlyphKeepsItsBoxAndInk) {
    // Stops before 127, which has no glyph.
    for (std::int32_t code = 0; code < 127; ++code) {
        // Drawn at (1, 1), the box covers columns and rows 1 to 6, which leaves a blank margin on
        // every side where stray ink would show.
        TXTSCR* screen = TestScreen(9, 9);
        ASCFONTDrawChar(font_.get(), 1, 1, code);
        const bool descender = code == 'g' || code == 'j' || code == 'p' || code == 'q';
        const std::int32_t ink = code == '"' || code == '@' ? code : '#';
        bool sixthRowInked = false;
        for (std::int32_t r = 0; r < 9; ++r) {
            for (std::int32_t c = 0; c < 9; ++c) {
                const std::int32_t cell = Cell(screen, c, r);
                if (cell == kBlank) continue;
                EXPECT_EQ(cell, ink) << "code " << code;
                // Glyph columns 0 to 4 land on 1 to 5; column 6 is the box's last one and must
                // stay blank as the gap between letters.
                EXPECT_TRUE(c >= 1 && c <= 5 && r >= 1 && r <= 6)
                    << "code " << code << " inks (" << c << ", " << r << ")";
                sixthRowInked = sixthRowInked || r == 6;
            }
        }
        // Checked both ways: the four descenders must reach the sixth row and the others must not.
        EXPECT_EQ(sixthRowInked, descender) << "code " << code;
    }
}

TEST_F(Ascfont, NewlineDrawsTheGlyphOfZero) {
    // Both calls draw on the same screen, but each returns its own copy of the rows, so the order
    // in which they are evaluated does not matter.
    EXPECT_EQ(DrawOn(7, 7, 0, 0, '\n'), DrawOn(7, 7, 0, 0, 0));
    const std::vector<std::string> zero = {
        "##.##..", "##.##..", "##.##..", "##.##..", "##.##..", ".......", ".......",
    };
    EXPECT_EQ(DrawOn(7, 7, 0, 0, 0), zero);
}

TEST_F(Ascfont, QuotationMarkAndAtSignInkWithTheirOwnCodes) {
    const std::vector<std::string> quote = {
        ".\".\"..", ".\".\"..", "......", "......", "......", "......",
    };
    EXPECT_EQ(DrawOn(6, 6, 0, 0, '"'), quote);
    const std::vector<std::string> at = {
        ".@@@..", "@.@@@.", "@.@@@.", "@.....", ".@@@@.", "......",
    };
    EXPECT_EQ(DrawOn(6, 6, 0, 0, '@'), at);
}

TEST_F(Ascfont, DescenderReachesTheSixthRow) {
    const std::vector<std::string> g = {
        "......", "..##..", ".#..#.", "..###.", "....#.", ".###..",
    };
    EXPECT_EQ(DrawOn(6, 6, 0, 0, 'g'), g);
    EXPECT_EQ(DrawOn(6, 6, 0, 0, 'G')[5], "......");
}

TEST(AscfontPrint, SpacesAreTransparentWhereTxtscrPrintBlanks) {
    TXTSCR* screen = TestScreen(6, 3);
    // Filling with z tells a cell that was skipped from one overwritten with a blank. The newline
    // goes back to the starting column 1, so the second row's space falls on column 1 and its c on
    // column 2.
    TXTSCRFill(screen, 'z');
    ASCFONTPrint(screen, 1, 0, "a b\n c");
    EXPECT_EQ(Picture(screen), (std::vector<std::string>{"zazbzz", "zzczzz", "zzzzzz"}));
    TXTSCRFill(screen, 'z');
    TXTSCRPrint(screen, 1, 0, "a b\n c");
    EXPECT_EQ(Picture(screen), (std::vector<std::string>{"za.bzz", "z.czzz", "zzzzzz"}));
}

TEST(AscfontPrint, WritesOtherCharactersSignExtended) {
    TXTSCR* screen = TestScreen(4, 2);
    ASCFONTPrint(screen, 0, 1, "\x01\xC8\x7F");
    EXPECT_EQ(Cell(screen, 0, 1), 1);
    // Byte 0xC8 is 200, stored as 200 - 256 = -56.
    EXPECT_EQ(Cell(screen, 1, 1), -56);
    EXPECT_EQ(Cell(screen, 2, 1), 127);
    EXPECT_EQ(Cell(screen, 3, 1), kBlank);
}

// Positions past the 32-bit range must not wrap round onto the screen.
TEST(AscfontPrint, PositionsNearTheLimitsStayOffTheScreen) {
    TXTSCR* screen = TestScreen(6, 3);
    // Here a and b take the last two 32-bit columns and c would be at INT32_MAX + 1, so the
    // running position needs a wider type or a check before it advances.
    ASCFONTPrint(screen, INT32_MAX - 1, 0, "abcd\nef");
    ASCFONTPrint(screen, 0, INT32_MAX, "a\nb\nc");
    ASCFONTPrint(screen, INT32_MIN, INT32_MIN, "abc\n\n\nd");
    EXPECT_EQ(Picture(screen), std::vector<std::string>(3, "......"));
    // The first line falls on row -1 and is lost. The second starts at column -2 of row 0, so e
    // and f are cut off and g and h land on columns 0 and 1.
    ASCFONTPrint(screen, -2, -1, "abcd\nefgh");
    EXPECT_EQ(Picture(screen)[0], "gh....");
}

TEST(AscfontPrint, NullScreenOrTextWritesNothing) {
    TXTSCR* screen = TestScreen(3, 1);
    ASCFONTPrint(nullptr, 0, 0, "abc");
    ASCFONTPrint(screen, 0, 0, nullptr);
    EXPECT_EQ(Picture(screen), std::vector<std::string>{"..."});
}

}  // namespace
