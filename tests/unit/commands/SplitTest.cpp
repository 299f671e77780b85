/*
 * Checks how text is cut into pieces at a set of separator characters and how spaces are trimmed
 * from the ends.
 */
#include <gtest/gtest.h>

#include "hj212/commands/Split.h"

namespace {

using Pieces = std::vector<std::string>;

// Emptiness is judged before trimming: "a,,b" drops the gap, while "a, ,b" keeps it as an empty
// piece. With no separators the whole text is one piece.
TEST(Split, PiecesBetweenSeparators) {
    const struct {
        const char* text;
        const char* separators;
        Pieces pieces;
    } cases[] = {
        {"", ",", {}},
        {"a", ",", {"a"}},
        {"a,b", ",", {"a", "b"}},
        {" a , b ", ",", {"a", "b"}},
        {"a,,b", ",", {"a", "b"}},
        {",a,", ",", {"a"}},
        {"a, ,b", ",", {"a", "", "b"}},
        {"a,\tb", ",", {"a", "\tb"}},  // a tab is no blank
        {",,,", ",", {}},
        {"   ", ",", {""}},
        {"x=1;y=2,z", ",;", {"x=1", "y=2", "z"}},
        {"k = v", "=", {"k", "v"}},
        {"=v", "=", {"v"}},
        {"a==b", "=", {"a", "b"}},
        {"a = =b", "=", {"a", "", "b"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" separators \"" + c.separators + "\"");
        EXPECT_EQ(HJ::split(c.text, c.separators), c.pieces);
    }
}

// Trimming stops at the first character that is not a space, so a space behind a tab stays.
TEST(Split, TrimsSpacesOnly) {
    EXPECT_EQ(HJ::trim_blanks("  a b  "), "a b");
    EXPECT_EQ(HJ::trim_blanks("    "), "");
    EXPECT_EQ(HJ::trim_blanks(""), "");
    EXPECT_EQ(HJ::trim_blanks("\t a\r\n"), "\t a\r\n");
}

}  // namespace
