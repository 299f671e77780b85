/*
 * Runs range_served over Range header values: one bytes range in plain digits passes if it has a
 * start, an end or both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/platform/web/WebRange.h"

namespace {

TEST(WebRange, ServesOnePlainByteRange) {
    struct Case {
        std::string value;
        bool served;
    };
    // Eighteen nines pass, but nineteen are refused as start or end: they exceed a signed 64-bit
    // integer, which holds any 18-digit number.
    const std::vector<Case> cases = {
        {"bytes=0-99", true},
        {"bytes=100-", true},
        {"bytes=-500", true},
        {"bytes=0-0", true},
        {"bytes=0-1,2-3", false},
        {"bytes=0-,0-,0-", false},
        {"bytes=0-99 ", false},
        {"bytes=-", false},
        {"bytes=", false},
        {"bytes=a-b", false},
        {"Bytes=0-1", false},
        {"items=0-1", false},
        {"bytes=" + std::string(19, '9') + "-", false},
        {"bytes=" + std::string(18, '9') + "-", true},
        {"bytes=0-" + std::string(19, '9'), false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(vantrel::platform::range_served(c.value), c.served) << c.value;
}

}  // namespace
