/*
 * Checks two ways of keeping a flood from swamping the output: a budget that shows a limited
 * number of events per second and counts the others by kind, and a run that joins discarded bytes
 * into one event. Both are told the time by the caller, so the tests choose each moment and never
 * wait.
 */
#include "tools/platform/dialogue/EventBudget.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/platform/dialogue/GarbageRun.h"

namespace {

using vantrel::platform::EventBudget;
using Clock = EventBudget::Clock;
using std::chrono::milliseconds;

// Events at given times (ms from the start) through a budget: how many were
// shown, and the folded counts handed out along the way and at the end.
TEST(EventBudget, ShowsAtMostTheCapPerSecondAndCountsTheRest) {
    // In the row "a new second shows again", 0 and 1 are shown and 2 is folded. At 1000 that count
    // of 1 is handed out, 1000 and 1001 are shown, and the last two are folded, which gives 4
    // shown and reports of 1 and 2.
    struct Row {
        const char* name;
        int cap;
        std::vector<int> at_ms;
        int shown;
        std::vector<std::size_t> folded;  // each report, in order
    } rows[] = {
        {"no cap", 0, {0, 0, 0, 0, 0}, 5, {}},
        {"under the cap", 3, {0, 10, 20}, 3, {}},
        {"over the cap in one second", 2, {0, 1, 2, 3, 4}, 2, {3}},
        {"a new second shows again", 2, {0, 1, 2, 1000, 1001, 1002, 1003}, 4, {1, 2}},
        {"quiet seconds between", 1, {0, 1, 5000, 5001, 5002}, 2, {1, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EventBudget budget(r.cap);
        const Clock::time_point t0{};
        int shown = 0;
        std::vector<std::size_t> folded;
        for (int ms : r.at_ms) {
            const auto now = t0 + milliseconds(ms);
            // Asked before admit(), so that the count of the second gone by comes out ahead of the
            // event that opens the new one.
            if (auto f = budget.take_folded(now); f.count) folded.push_back(f.count);
            if (budget.admit("frame", now)) ++shown;
        }
        const auto last = t0 + milliseconds(r.at_ms.back());
        // Within the running second nothing is handed out but with `all`.
        EXPECT_EQ(budget.take_folded(last).count, 0u);
        if (auto f = budget.take_folded(last, true); f.count) folded.push_back(f.count);
        EXPECT_EQ(shown, r.shown);
        EXPECT_EQ(folded, r.folded);
        EXPECT_EQ(budget.take_folded(last + std::chrono::hours(1), true).count, 0u);  // handed out once
    }
}

TEST(EventBudget, CountsFoldedEventsByKind) {
    // With a cap of 1 the first "frame" is shown, so only two of the three count as folded.
    EventBudget budget(1);
    const Clock::time_point t0{};
    for (const char* kind : {"frame", "frame", "garbage", "sent", "frame"}) budget.admit(kind, t0);
    const auto folded = budget.take_folded(t0 + std::chrono::seconds(1));
    EXPECT_EQ(folded.count, 4u);
    EXPECT_EQ(folded.by_kind, (std::map<std::string, std::size_t>{{"frame", 2}, {"garbage", 1}, {"sent", 1}}));
}

// The run is due 1000 ms after its first piece; the piece added at 500 does not put this off. It
// also keeps the first reason.
TEST(GarbageRun, OneEventWithTheRunsLengthAndItsStart) {
    vantrel::platform::GarbageRun run;
    const Clock::time_point t0{};
    vantrel::platform::Piece piece;
    piece.reason = "no frame header";
    piece.bytes = std::string(400, '#');
    run.add(piece, t0);
    piece.reason = "other";
    piece.bytes = std::string(300, 'x');
    run.add(piece, t0 + milliseconds(500));
    EXPECT_FALSE(run.due(t0 + milliseconds(999)));
    EXPECT_TRUE(run.due(t0 + milliseconds(1000)));
    const vantrel::common::Event e = run.take(7);
    EXPECT_EQ(e["event"], "garbage");
    EXPECT_EQ(e["station"], 7);
    // The length counts all 700 bytes, though raw stops at kGarbageShown, which must lie between
    // 400 and 700 for this test to work.
    EXPECT_EQ(e["length"], 700u);
    EXPECT_EQ(e["raw"], std::string(400, '#') + std::string(vantrel::platform::kGarbageShown - 400, 'x'));
    EXPECT_EQ(e["truncated"], true);
    EXPECT_EQ(e["reason"], "no frame header");
    EXPECT_TRUE(run.empty());
    // Taking the event empties the run, and an empty run is not due however late it is.
    EXPECT_FALSE(run.due(t0 + std::chrono::hours(1)));
}

}  // namespace
