#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/platform/web/ClientCap.h"

namespace {

using vantrel::platform::ClientCap;

// Steps against a cap of 2 per address and 3 in all: +a admits from a,
// -a releases one of a's.
TEST(ClientCap, PerAddressAndTotalTable) {
    struct Step {
        char op;
        std::string address;
        bool admitted;  // for an admit
    };
    const std::vector<Step> steps = {
        {'+', "a", true},  {'+', "a", true},  {'+', "a", false},  // a's share is full
        {'+', "b", true},                                         // others still come in
        {'+', "c", false},                                        // the total is full
        {'-', "a", false}, {'+', "c", true},                      // a release frees one for anyone
        {'+', "a", false}, {'-', "b", false}, {'+', "a", true},   // a has its two again
        {'-', "x", false},                                        // a release never admitted changes nothing
        {'+', "d", false},
    };
    ClientCap cap(2, 3);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        if (s.op == '+') EXPECT_EQ(cap.admit(s.address), s.admitted);
        else cap.release(s.address);
    }
    EXPECT_EQ(cap.held(), 3u);
    EXPECT_EQ(cap.held("a"), 2u);
    EXPECT_EQ(cap.held("c"), 1u);
    EXPECT_EQ(cap.held("b"), 0u);
}

// Addresses that come and go, each refused once and released twice: the
// counts never go below zero nor keep a refused connection.
TEST(ClientCap, ReleasesOnlyWhatItAdmitted) {
    ClientCap cap(1, 1000000);
    for (int i = 0; i < 10000; ++i) {
        const std::string address = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
        ASSERT_TRUE(cap.admit(address));
        ASSERT_FALSE(cap.admit(address));
        cap.release(address);
        cap.release(address);
    }
    EXPECT_EQ(cap.held(), 0u);
    EXPECT_TRUE(cap.admit("10.0.0.0"));
}

}  // namespace
