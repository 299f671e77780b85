#include "standin/rtdb/InMemoryRtdb.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace vantrel::host {
namespace {

// The int view of a value written as a double or a text, or read as an int
// from a double or text variable: any number a script or a frame carries,
// however large, gives an int at the edge of the range, never an undefined
// conversion (one such value came from a fuzzed MakeProtocol).
TEST(InMemoryRtdb, IntViewOfAnyNumberIsHeldAtTheIntRange) {
    struct Case {
        double value;
        int as_int;
    };
    const Case cases[] = {
        {5.55556e23, INT_MAX},
        {-1e300, INT_MIN},
        {2147483647.9, INT_MAX},
        {-2147483648.5, INT_MIN},
        {NAN, 0},
        {INFINITY, INT_MAX},
        {-12.9, -12},
        {42.7, 42},
    };
    for (const Case& c : cases) {
        standin::InMemoryRtdb db;
        db.AddInt("I", 0);
        db.AddDouble("D", 0);
        ASSERT_EQ(db.SetValueByName("I", c.value), 0);
        int got = 7;
        ASSERT_EQ(db.GetValueByName("I", got), 0);
        EXPECT_EQ(got, c.as_int) << "written into an int variable: " << c.value;
        ASSERT_EQ(db.SetValueByName("D", c.value), 0);
        got = 7;
        ASSERT_EQ(db.GetValueByName("D", got), 0);
        EXPECT_EQ(got, c.as_int) << "a double variable read as int: " << c.value;
    }

    const std::pair<std::string, int> texts[] = {
        {"99999999999999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"123abc", 123}, {"x", 0}};
    for (const auto& t : texts) {
        standin::InMemoryRtdb db;
        db.AddString("S", "");
        db.AddInt("I", 0);
        std::string text = t.first;
        ASSERT_EQ(db.SetValueByName("S", text), 0);
        int got = 7;
        ASSERT_EQ(db.GetValueByName("S", got), 0);
        EXPECT_EQ(got, t.second) << "a text variable read as int: " << t.first;
        ASSERT_EQ(db.SetValueByName("I", text), 0);
        got = 7;
        ASSERT_EQ(db.GetValueByName("I", got), 0);
        EXPECT_EQ(got, t.second) << "a text written into an int variable: " << t.first;
    }
}

}  // namespace
}  // namespace vantrel::host
