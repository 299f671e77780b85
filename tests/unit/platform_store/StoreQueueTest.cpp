// The store's queue: bounded by the bytes its items hold, drops counted
// per reason and told at most once a second, the footprint it counts
// against the heap actually taken.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Sanitizers keep their own heap: malloc's accounting says nothing there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VANTREL_OWN_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers by these macros, Clang through __has_feature above. Should both
// apply, the two definitions are identical, which the preprocessor accepts.
#define VANTREL_OWN_HEAP 1
#endif

#include "tests/support/FrameMaker.h"
#include "tools/common/CodeTable.h"
#include "tools/platform/store/ByteQueue.h"
#include "tools/platform/store/DropTally.h"
#include "tools/platform/store/Footprint.h"

namespace {

using vantrel::platform::ByteQueue;
using vantrel::platform::DropTally;

// An item is kept if it still fits under the bound or if the queue holds nothing. Without the
// second rule an item larger than the bound could never pass, however long it waited.
TEST(ByteQueue, TakesItemsUntilTheirBytesReachTheBoundAndDropsBeyond) {
    struct Case {
        const char* name;
        std::size_t max;
        std::vector<std::size_t> sizes;
        std::vector<bool> kept;
        std::size_t held;
    };
    // In the second case 40 + 61 = 101 is over 100, so 40 stay held. In the wrap case 10 plus the
    // largest size_t would overflow to 9 and seem to fit, so the check must not rest on a plain
    // sum. A zero-byte item still fits into a queue that is exactly full.
    const std::vector<Case> cases = {
        {"up to the bound exactly", 100, {40, 60}, {true, true}, 100},
        {"one byte past the bound", 100, {40, 61}, {true, false}, 40},
        {"a drop does not stop smaller ones", 100, {50, 60, 50}, {true, false, true}, 100},
        {"an empty queue takes an item past the bound", 100, {500, 1}, {true, false}, 500},
        {"sizes near the type's end do not wrap", 100, {10, static_cast<std::size_t>(-1)}, {true, false}, 10},
        {"zero-byte items", 1, {1, 0, 1}, {true, true, false}, 1},
    };
    for (const Case& c : cases) {
        ByteQueue<int> q(c.max);
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(q.push(static_cast<int>(i), c.sizes[i]), c.kept[i]) << c.name << ", item " << i;
        EXPECT_EQ(q.held(), c.held) << c.name;
    }
}

// Bytes leave the count in two steps: take() moves items out but keeps them counted, release()
// gives their bytes back. The bound therefore covers memory the writer is still using.
TEST(ByteQueue, ATakenBatchStaysCountedUntilReleased) {
    ByteQueue<int> q(100);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(q.push(i, 20));
    std::vector<int> batch;
    EXPECT_EQ(q.take(3, batch), 60u);
    EXPECT_EQ(batch, (std::vector<int>{0, 1, 2})) << "first in, first out";
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(q.held(), 100u) << "the batch in flight is inside the bound";
    EXPECT_FALSE(q.push(5, 1)) << "full while the batch is written";
    q.release(60);
    EXPECT_EQ(q.held(), 40u);
    EXPECT_TRUE(q.push(5, 60));
    // take() adds to the batch without clearing it, so 3, 4 and 5 follow the first three. It
    // returns only the bytes of this call: 20 + 20 + 60 = 100.
    EXPECT_EQ(q.take(10, batch), 100u);
    EXPECT_EQ(batch, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(q.empty());
    q.release(100);
    EXPECT_EQ(q.held(), 0u);
    EXPECT_EQ(q.drained(), 100u) << "the most it held since the last drain";
    // Reading the peak starts it afresh, so a second call in a row gives 0.
    EXPECT_EQ(q.drained(), 0u);
    q.release(5);
    EXPECT_EQ(q.held(), 0u) << "releasing more than is held does not wrap";
}

// The test acts as the caller: add() counts a drop and says whether a report is due, and take()
// hands the report over and starts the next period. Times are passed in, so nothing sleeps.
TEST(DropTally, TellsTheFirstDropAtOnceThenAtMostOnceAPeriodWithTheCountSince) {
    using Ms = std::chrono::milliseconds;
    struct Drop {
        int at_ms;
        const char* reason;
        bool due;  // add() says a report is due; the test then takes it
        long long reported;
    };
    // The report at 1000 ms covers the drops at 10, 20, 999 and 1000 ms, four in all; the one at
    // 5000 ms covers 1500 and 5000 ms.
    const std::vector<Drop> drops = {
        {0, "full", true, 1},         // the first drop is told at once
        {10, "full", false, 0},       // the rest of the second is counted
        {20, "closing", false, 0},    //
        {999, "full", false, 0},      //
        {1000, "full", true, 4},      // a second after the last report: the count since
        {1500, "closing", false, 0},  //
        {5000, "full", true, 2},      // after a quiet spell: at once again
    };
    DropTally tally(Ms(1000));
    const DropTally::Clock::time_point t0{};
    long long total = 0;
    for (const Drop& d : drops) {
        const auto now = t0 + Ms(d.at_ms);
        ++total;
        EXPECT_EQ(tally.add(d.reason, now), d.due) << "drop at " << d.at_ms << " ms";
        if (!d.due) continue;
        const DropTally::Report r = tally.take(now);
        EXPECT_EQ(r.count, d.reported) << "drop at " << d.at_ms << " ms";
        long long by_reason = 0;
        for (const auto& entry : r.reasons) by_reason += entry.second;
        EXPECT_EQ(by_reason, r.count) << "the reasons add up to the count";
        // The total runs on over all reports, while the count starts again with each take().
        EXPECT_EQ(r.total, total);
        EXPECT_FALSE(tally.pending());
    }
    EXPECT_EQ(tally.total(), 7);
    EXPECT_EQ(tally.totals().at("full"), 5);
    EXPECT_EQ(tally.totals().at("closing"), 2);
}

// If no further drop comes, add() is not called again to say that a report is due. The owner has
// to ask due() or wait until next_report(), or the last drops of a burst would stay untold.
TEST(DropTally, DropsLeftOverAreDueWhenTheirPeriodEnds) {
    using Ms = std::chrono::milliseconds;
    DropTally tally(Ms(1000));
    const DropTally::Clock::time_point t0{};
    ASSERT_TRUE(tally.add("full", t0));
    tally.take(t0);
    EXPECT_FALSE(tally.due(t0 + Ms(2000))) << "nothing to tell";
    EXPECT_FALSE(tally.add("full", t0 + Ms(100)));
    EXPECT_EQ(tally.next_report(), t0 + Ms(1000));
    EXPECT_FALSE(tally.due(t0 + Ms(999)));
    EXPECT_TRUE(tally.due(t0 + Ms(1000)));
    const DropTally::Report r = tally.take(t0 + Ms(1000));
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.reasons.at("full"), 1);
}

// Builds a passing frame with the given number of factors, coded a10000 and upwards so that no two
// are the same. DataTime comes on top, so 500 gives 501 items.
vantrel::common::FrameRecord record_with_items(std::size_t items) {
    std::string cp = "DataTime=20260101000000";
    for (std::size_t i = 0; i < items; ++i) cp += ";a" + std::to_string(10000 + i) + "-Rtd=" + std::to_string(i) + ".5";
    const std::string segment = "QN=20260101000000000;ST=22;CN=2011;PW=123456;MN=MN1;Flag=5;CP=&&" + cp + "&&";
    return vantrel::common::make_frame_record(vantrel::testsupport::valid_frame(segment),
                                              vantrel::common::CodeTable::builtin(), {});
}

TEST(Footprint, CountsTheItemsNotOnlyTheBytes) {
    const auto small = record_with_items(1);
    const auto large = record_with_items(500);
    ASSERT_TRUE(large.ok()) << large.reason();
    ASSERT_EQ(large.items.size(), 501u);
    const std::size_t s = vantrel::platform::footprint(small);
    const std::size_t l = vantrel::platform::footprint(large);
    EXPECT_GT(s, small.bytes.size() + sizeof small);
    // Each item is a record item and a decoded key/value pair at least.
    const std::size_t per_item = sizeof(vantrel::common::RecordItem) + 2 * sizeof(std::string);
    EXPECT_GE(l, large.bytes.size() + 500 * per_item);
    // This is why a queue bounded by the raw bytes alone would let far more memory pile up than
    // its bound says.
    EXPECT_GT(l, 10 * large.bytes.size()) << "a frame of many items holds many times its bytes";
}

#if defined(__GLIBC__) && !defined(VANTREL_OWN_HEAP)
// The bound counts what the records take from the heap: measured by
// malloc's own accounting, the footprint is neither far below nor far above.
TEST(Footprint, IsCloseToTheHeapTheRecordsTake) {
    // The code table is built on first use: not a record's.
    record_with_items(1);
    for (const std::size_t items : {std::size_t{2}, std::size_t{50}, std::size_t{500}}) {
        const std::size_t n = 200;
        std::vector<std::shared_ptr<const vantrel::common::FrameRecord>> kept;
        // Reserved before the first measurement, so that the vector's own growth is not taken for
        // memory of the records.
        kept.reserve(n);
        const std::size_t before = mallinfo2().uordblks;
        std::size_t counted = 0;
        for (std::size_t i = 0; i < n; ++i) {
            kept.push_back(std::make_shared<const vantrel::common::FrameRecord>(record_with_items(items)));
            ASSERT_EQ(kept.back()->items.size(), items + 1);
            counted += vantrel::platform::footprint(*kept.back());
        }
        const std::size_t taken = mallinfo2().uordblks - before;
        // The footprint is an estimate: it may lie up to 30 % below or above what malloc hands
        // out. For 1000000 bytes taken, 700001 to 1299999 pass.
        EXPECT_GT(counted, taken * 7 / 10) << items << " items: counted " << counted << ", heap " << taken;
        EXPECT_LT(counted, taken * 13 / 10) << items << " items: counted " << counted << ", heap " << taken;
    }
}
#endif

}  // namespace
