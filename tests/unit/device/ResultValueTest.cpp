/*
 * Checks two conversions to int that clamp instead of overflowing: a double result cut toward
 * zero, and a timeout in seconds turned into milliseconds.
 */
#include "driver/device/ResultValue.h"

#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(ResultToInt, TruncatesTowardZeroAndSaturates) {
    struct Case {
        double value;
        int result;
    };
    // A plain cast of NaN or of a value beyond int is undefined, so these rows fix the answers.
    const Case cases[] = {
        {0.0, 0},
        {5.0, 5},
        {4.9, 4},
        {-4.9, -4},
        {2147483647.0, INT_MAX},
        {4294967295.0, INT_MAX},
        {1e300, INT_MAX},
        {-2147483648.0, INT_MIN},
        {-1e300, INT_MIN},
        {std::numeric_limits<double>::infinity(), INT_MAX},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.result, vantrel::ResultToInt(c.value));
    }
}

TEST(TimeoutMillis, NegativeCountsAsFiveAndLargeSaturates) {
    struct Case {
        int seconds;
        int millis;
    };
    // 2147483 seconds still fit as 2147483000; one more would pass INT_MAX.
    const Case cases[] = {
        {0, 0}, {7, 7000}, {-1, 5000}, {INT_MIN, 5000}, {2147483, 2147483000}, {2147484, INT_MAX}, {INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(c.millis, vantrel::TimeoutMillis(c.seconds));
    }
}

}  // namespace
