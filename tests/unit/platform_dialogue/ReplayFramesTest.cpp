/*
 * Checks the two steps of replaying a capture: cutting it into frames with a time each, and
 * turning two such times and a speed into a wait.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/FrameMaker.h"
#include "tools/platform/dialogue/ReplayFrames.h"

namespace {

TEST(ReplayFrames, CutsTheFramesOutOfACaptureInOrder) {
    const std::string a = vantrel::testsupport::valid_frame("ST=32;CN=2011;CP=&&a=1&&");
    const std::string b =
        vantrel::testsupport::make_frame("ST=32;CN=2011;CP=&&b=2&&", "", "0000");  // kept: replayed as it came
    // Bytes between frames are dropped, and a capture without a frame gives an empty list, not an
    // error.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {a + b, {a, b}},
        {"noise\r\n" + a + "\x01\x02" + b + "tail", {a, b}},
        {"no frame here", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const auto frames = vantrel::platform::frames_of_capture(c.first);
        ASSERT_EQ(frames.size(), c.second.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].bytes, c.second[i]);
            // The raw text has no times, so frames are spaced evenly: the first at 0, the second
            // at kCaptureGapMs.
            EXPECT_EQ(frames[i].at_ms, static_cast<std::int64_t>(i) * vantrel::platform::kCaptureGapMs);
        }
    }
}

TEST(ReplayFrames, WaitFollowsTheSpeed) {
    struct Case {
        std::int64_t previous, at;
        double speed;
        std::int64_t wait;
    };
    // The wait is the gap divided by the speed: 1000 ms at 0.5 gives 2000. A speed of 0 or below
    // and a time that runs backwards give 0, and 10000000 ms is cut to one hour.
    const std::vector<Case> cases = {
        {0, 1000, 1, 1000}, {0, 1000, 10, 100},        {0, 1000, 0.5, 2000}, {0, 1000, 0, 0},
        {500, 400, 1, 0},   {0, 10000000, 1, 3600000}, {0, 1000, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vantrel::platform::replay_wait_ms(c.previous, c.at, c.speed), c.wait)
            << c.previous << " -> " << c.at << " at " << c.speed;
}

}  // namespace
