/*
 * Checks two text-to-number readers that return an empty optional unless the whole text is a
 * number they accept: decimal_number for finite decimals and short_integer for short base 10
 * integers.
 */
#include "tools/common/NumberText.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(NumberText, DecimalNumberTakesOnlyAFiniteNumberAsAWhole) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0", true},      {"12.5", true}, {"-3e2", true}, {".5", true},     {"+1", true},  {"", false},
        {"12abc", false}, {"nan", false}, {"inf", false}, {"1e999", false}, {" 1", false}, {"0x10", false},
    };
    for (const auto& c : cases) EXPECT_EQ(vantrel::common::decimal_number(c.first).has_value(), c.second) << c.first;
    // The table checks acceptance only; this pins a value, -3 times 10 squared.
    EXPECT_EQ(vantrel::common::decimal_number("-3e2").value_or(0), -300);
}

// A header code or count: base 10, to the end, at most 9 characters.
TEST(NumberText, ShortIntegerReadsAWholeBaseTenIntegerOfAtMostNineCharacters) {
    struct Case {
        std::string text;
        bool taken;
        long value;
    };
    // 010 is ten, not octal eight. 1000000000 is refused for its ten characters, though it would
    // fit in 32 bits.
    const std::vector<Case> cases = {
        {"4", true, 4},           {"100", true, 100}, {"-1", true, -1},
        {"+7", true, 7},          {"010", true, 10},  {"999999999", true, 999999999},
        {"1000000000", false, 0}, {"", false, 0},     {"1.5", false, 0},
        {"12a", false, 0},        {"0x10", false, 0}, {"1 ", false, 0},
    };
    for (const Case& c : cases) {
        const auto n = vantrel::common::short_integer(c.text);
        EXPECT_EQ(n.has_value(), c.taken) << c.text;
        // An empty optional must not be dereferenced, and a wrongly taken text has already failed
        // above.
        if (n && c.taken) {
            EXPECT_EQ(*n, c.value) << c.text;
        }
    }
    // The cast picks the pointer overload, where null gives no value.
    EXPECT_FALSE(vantrel::common::short_integer(static_cast<const std::string*>(nullptr)).has_value());
}

}  // namespace
