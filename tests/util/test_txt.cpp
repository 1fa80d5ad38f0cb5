/*
 * Checks the width, height and length measured for texts in a table and for a null pointer. Width
 * is the longest line without its newline, height is one more than the number of newlines, and
 * length counts newlines too, so "ab\nabcd\na" gives 4, 3 and 9.
 */
#include "moire/util/txt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Measure {
    const char* name;
    std::string text;
    std::int32_t width, height, length;
};

TEST(Txt, MeasuresTexts) {
    const Measure cases[] = {
        {"empty", "", 0, 1, 0},
        {"one line", "abc", 3, 1, 3},
        {"trailing newline", "abc\n", 3, 2, 4},
        {"only newlines", "\n\n", 0, 3, 2},
        {"longest first", "ab\nabcd\na", 4, 3, 9},
        {"longest last", "a\nab\nabcd", 4, 3, 9},
        {"carriage return counts", "ab\r\n", 3, 2, 4},
        {"high bytes count", "\x80\xff\xc8", 3, 1, 3},
        {"two inner newlines", "a\nb\nc", 1, 3, 5},
    };
    for (const Measure& c : cases) {
        // Adds the row's name to a failure message, since all rows run through the same three
        // expectations.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TXTWidth(c.text.c_str()), c.width);
        EXPECT_EQ(TXTHeight(c.text.c_str()), c.height);
        EXPECT_EQ(TXTLength(c.text.c_str()), c.length);
    }
}

TEST(Txt, NullTextMeasuresNothing) {
    EXPECT_EQ(TXTWidth(nullptr), 0);
    EXPECT_EQ(TXTHeight(nullptr), 0);
    EXPECT_EQ(TXTLength(nullptr), 0);
}

}  // namespace
