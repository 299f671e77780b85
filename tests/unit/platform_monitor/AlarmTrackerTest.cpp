/*
 * Feeds measured values with their limits to an AlarmTracker and checks the events it opens,
 * extends and closes. An event belongs to one station, pollutant code, message kind and side of
 * the limit. It moves from the open list to the closed one when a value comes back within the
 * limit or passes to the other side. Values must come in time order to have an effect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/platform/monitor/AlarmTracker.h"

namespace {

using vantrel::platform::AlarmEvent;
using vantrel::platform::AlarmLimit;
using vantrel::platform::AlarmTracker;

// The lower limit comes first and may be absent; here only values above 50 count.
const AlarmLimit kCod{std::nullopt, 50.0};
const AlarmLimit kPh{6.0, 9.0};

TEST(AlarmTracker, AnExceedanceOpensExtendsAndCloses) {
    AlarmTracker t;
    EXPECT_EQ(t.observe("A1", "w01018", "2061", 0, 40, kCod), nullptr);
    const auto* opened = t.observe("A1", "w01018", "2061", 3600, 55, kCod);
    ASSERT_NE(opened, nullptr);
    // The id is copied because the event leaves the open list on closing, and it must be the same
    // afterwards.
    const auto id = opened->id;
    t.observe("A1", "w01018", "2061", 7200, 70, kCod);
    t.observe("A1", "w01018", "2061", 10800, 60, kCod);
    ASSERT_EQ(t.open_events().size(), 1u);
    // An open event lasts until the time passed in, here 20000; a closed one ignores that argument
    // and gives 14400 - 3600 = 10800.
    EXPECT_EQ(t.open_events()[0].duration_ms(20000), 20000 - 3600);
    const auto* closed = t.observe("A1", "w01018", "2061", 14400, 45, kCod);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->id, id);
    EXPECT_TRUE(t.open_events().empty());
    ASSERT_EQ(t.closed_events().size(), 1u);
    const AlarmEvent& e = t.closed_events()[0];
    EXPECT_TRUE(e.above);
    EXPECT_EQ(e.limit, 50);
    EXPECT_EQ(e.start_ms, 3600);
    EXPECT_EQ(e.end_ms, 14400);
    EXPECT_EQ(e.duration_ms(0), 10800);
    EXPECT_EQ(e.opening_value, 55);
    EXPECT_EQ(e.peak, 70);
    EXPECT_EQ(e.closing_value, 45);
    // 55, 70 and 60 are counted; the 45 that ends the event is not.
    EXPECT_EQ(e.values, 3u);
}

TEST(AlarmTracker, KindsStationsAndSidesAreEventsOfTheirOwn) {
    AlarmTracker t;
    t.observe("A1", "w01001", "2061", 0, 5.0, kPh);  // under 6
    t.observe("A1", "w01001", "2011", 0, 9.5, kPh);  // real-time, above 9
    t.observe("B2", "w01001", "2061", 0, 5.5, kPh);  // another station
    EXPECT_EQ(t.open_events().size(), 3u);
    // From under the lower limit straight past the upper one: one closes, one opens.
    t.observe("A1", "w01001", "2061", 10, 9.9, kPh);
    ASSERT_EQ(t.closed_events().size(), 1u);
    EXPECT_FALSE(t.closed_events()[0].above);
    EXPECT_EQ(t.closed_events()[0].peak, 5.0);
    // The first event is gone, but its successor above 9 takes its place, so there are still
    // three.
    EXPECT_EQ(t.open_events().size(), 3u);
}

TEST(AlarmTracker, OlderValuesDoNotMoveEvents) {
    AlarmTracker t;
    t.observe("A1", "w01018", "2061", 7200, 60, kCod);
    EXPECT_EQ(t.observe("A1", "w01018", "2061", 3600, 10, kCod), nullptr) << "a history answer for an earlier hour";
    // An equal time is ignored like an earlier one; otherwise the value 10 would close the event.
    EXPECT_EQ(t.observe("A1", "w01018", "2061", 7200, 10, kCod), nullptr) << "the same DataTime again";
    EXPECT_EQ(t.open_events().size(), 1u);
}

TEST(AlarmTracker, AcknowledgeAndRestore) {
    AlarmTracker t;
    const auto id = t.observe("A1", "w01018", "2061", 0, 60, kCod)->id;
    // An acknowledgement needs a name and a known id.
    EXPECT_FALSE(t.acknowledge(id, "", 5));
    EXPECT_FALSE(t.acknowledge(id + 100, "li", 5));
    EXPECT_TRUE(t.acknowledge(id, "li", 5));
    EXPECT_EQ(t.find(id)->acknowledged_by, "li");
    EXPECT_EQ(t.find(id)->acknowledged_ms, 5);

    // A platform restarted from what it stored carries the open event on.
    AlarmTracker again;
    // The tracker continues numbering above the restored ids, so a new event cannot be mistaken
    // for a stored one.
    again.restore(t.open_events());
    again.observe("A1", "w01018", "2061", 3600, 80, kCod);
    const auto* closed = again.observe("A1", "w01018", "2061", 7200, 20, kCod);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->id, id);
    EXPECT_EQ(closed->peak, 80);
    EXPECT_EQ(closed->acknowledged_by, "li");
    const auto next = again.observe("A1", "w01018", "2061", 10800, 90, kCod)->id;
    EXPECT_GT(next, id) << "ids go on after the restored ones";
}

TEST(AlarmTracker, ClosedEventsAreBounded) {
    AlarmTracker t;
    for (std::size_t i = 0; i < AlarmTracker::kMaxClosed + 10; ++i) {
        t.observe("A1", "w01018", "2061", std::int64_t(2 * i), 60, kCod);
        t.observe("A1", "w01018", "2061", std::int64_t(2 * i + 1), 10, kCod);
    }
    EXPECT_EQ(t.closed_events().size(), AlarmTracker::kMaxClosed);
    // Event i starts at 2 * i. Ten more than the limit were closed, so events 0 to 9 are dropped
    // and the oldest left is event 10, at 20.
    EXPECT_EQ(t.closed_events().front().start_ms, 20);
}

}  // namespace
