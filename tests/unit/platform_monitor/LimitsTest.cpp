/*
 * Parses limits from JSON keyed by station and then by factor code, and looks them up with
 * limit_for(). A station's own entry wins over the one under "*", and applies_to() then tells
 * whether the rule covers a kind of data. The second test feeds malformed "kinds" and checks the
 * refusal and its message.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tools/platform/monitor/Limits.h"

namespace {

using vantrel::platform::limit_for;
using vantrel::platform::Limits;
using vantrel::platform::parse_limits;

TEST(Limits, KindsAndTheStationsOwnLimitFirst) {
    Limits limits;
    std::string error;
    ASSERT_TRUE(parse_limits(R"({"*": {"w01018": {"upper": 100, "kinds": ["hour", "day"]}},
                                  "MN1": {"w01018": {"upper": 60}}})",
                             limits, error))
        << error;
    const auto* all = limit_for(limits, "MN2", "w01018");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->upper, 100);
    EXPECT_TRUE(all->applies_to("2061"));
    EXPECT_TRUE(all->applies_to("2031"));
    EXPECT_FALSE(all->applies_to("2011")) << "a rule for hourly and daily averages says nothing of real-time values";
    const auto* own = limit_for(limits, "MN1", "w01018");
    ASSERT_NE(own, nullptr);
    // The station's entry replaces the shared one whole: "kinds" is not inherited from "*", which
    // is why 2011 applies here but not above.
    EXPECT_EQ(own->upper, 60);
    EXPECT_TRUE(own->applies_to("2011")) << "no kinds: every kind";
    // A factor named under neither the station nor "*" gives null, so callers must test the
    // pointer.
    EXPECT_EQ(limit_for(limits, "MN1", "w21003"), nullptr);
}

TEST(Limits, RefusesKindsItDoesNotKnow) {
    // An empty list, a bare string, an unknown name and a number are each refused. The third row
    // also pins the path to the bad entry, station then factor.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"*": {"w01018": {"upper": 5, "kinds": []}}})", "\"kinds\" is a list"},
        {R"({"*": {"w01018": {"upper": 5, "kinds": "hour"}}})", "\"kinds\" is a list"},
        {R"({"*": {"w01018": {"upper": 5, "kinds": ["week"]}}})", "limits: *.w01018: \"kinds\" is a list"},
        {R"({"*": {"w01018": {"upper": 5, "kinds": [2061]}}})", "\"kinds\" is a list"},
    };
    for (const auto& b : bad) {
        Limits ignored;
        std::string error;
        EXPECT_FALSE(parse_limits(b.first, ignored, error)) << b.first;
        EXPECT_NE(error.find(b.second), std::string::npos) << error;
    }
}

}  // namespace
