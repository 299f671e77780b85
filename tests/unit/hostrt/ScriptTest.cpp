/*
 * Checks the timer schedule of Script with made-up time points, so no test sleeps or depends on
 * the real clock. due() returns the commands to run at the given time and moves the fired timers
 * on, so the calls must stay in ascending time order, and next_due() tells when the next one
 * falls.
 */
#include "tools/hostrt/Script.h"

#include <gtest/gtest.h>

namespace vantrel::host {
namespace {

using std::chrono::milliseconds;
using Strings = std::vector<std::string>;

TEST(Script, TimersFireAtTheirPeriodWithoutBursts) {
    const Script::Clock::time_point t0{};
    Timer upload{60000, true, {"MakeProtocol(T,S)", "Send(S,Ok)"}};
    Timer poll{1000, false, {"GetData(F,L)"}};
    Script script({"GetQueueSize(N)"}, {upload, poll}, t0);

    EXPECT_EQ(script.startup(), Strings{"GetQueueSize(N)"});
    EXPECT_EQ(script.due(t0), (Strings{"MakeProtocol(T,S)", "Send(S,Ok)"})) << "at_start fires at once";
    EXPECT_EQ(script.next_due(), t0 + milliseconds(1000));
    EXPECT_TRUE(script.due(t0 + milliseconds(999)).empty());
    EXPECT_EQ(script.due(t0 + milliseconds(1000)), Strings{"GetData(F,L)"});
    // A host thread that was held up for 5.5 periods runs the poll once, not six times.
    EXPECT_EQ(script.due(t0 + milliseconds(6500)), Strings{"GetData(F,L)"});
    EXPECT_TRUE(script.due(t0 + milliseconds(7000)).empty());
    // The next run is counted from the late one at 6500, not from the original grid: 6500 + 1000 =
    // 7500.
    EXPECT_EQ(script.next_due(), t0 + milliseconds(7500));
    EXPECT_EQ(script.due(t0 + milliseconds(60000)), (Strings{"MakeProtocol(T,S)", "Send(S,Ok)", "GetData(F,L)"}));
}

TEST(Script, WithoutTimersNothingIsEverDue) {
    Script script({}, {}, Script::Clock::time_point{});
    EXPECT_EQ(script.next_due(), Script::Clock::time_point::max());
    EXPECT_TRUE(script.due(Script::Clock::time_point{} + std::chrono::hours(24)).empty());
}

}  // namespace
}  // namespace vantrel::host
