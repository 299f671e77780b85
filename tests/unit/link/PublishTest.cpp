/*
 * Checks how the link's running frame count is published to channel 0 of the database. The tests
 * feed frames through a Receiver on the test thread, then compare the writes the database recorded
 * with the queue and the frame counter. Frames are queued and counted even where the write is
 * impossible or fails. The unsigned 32-bit count is converted to the channel's type for each
 * write.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>

#include "tests/support/FrameMaker.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/support/RecordingRtdb.h"
#include "tests/unit/link/LinkFixture.h"

namespace {

using linktest::Receiver;
using vantrel::standin::RtdbSlot;

const std::string kA = vantrel::testsupport::valid_frame("ST=32;CN=2011;CP=&&a=1&&");

TEST(PublishCount, ByChannelType) {
    const struct {
        DATATYPE type;
        RtdbSlot slot;
    } rows[] = {{DT_INT, vantrel::standin::kSetIntByChannel},
                {DT_DOUBLE, vantrel::standin::kSetDoubleByChannel},
                {DT_STRING, vantrel::standin::kSetStringByChannel}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        Receiver r(row.type);
        // The first read holds two frames and the second one, so three writes show that the count
        // goes out per frame and not per read.
        r.feed(kA + kA);
        r.feed(kA);
        const auto writes = r.db.channel_writes(0);
        ASSERT_EQ(writes.size(), 3u);
        EXPECT_EQ(r.db.calls(row.slot), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(writes[i].type, row.type);
            if (row.type == DT_INT) {
                EXPECT_EQ(writes[i].i, i + 1);
            } else if (row.type == DT_DOUBLE) {
                EXPECT_EQ(writes[i].d, i + 1.0);
            } else {
                EXPECT_EQ(writes[i].s, std::to_string(i + 1));
            }
        }
    }
}

TEST(PublishCount, NothingForOtherTypesOrAFailedQuery) {
    const struct {
        const char* name;
        bool add_channel;
        DATATYPE type;
        bool fail_query;
        bool with_db;
    } rows[] = {
        {"no channel 0", false, 0, false, true},
        {"type 0", true, 0, false, true},
        {"type 4", true, 4, false, true},
        {"type -2", true, -2, false, true},
        {"type query fails", true, DT_INT, true, true},
        {"no database", true, DT_INT, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Receiver r(DT_INT);
        vantrel::testsupport::RecordingRtdb db;
        if (row.add_channel) db.AddChannel(0, row.type);
        if (row.fail_query) db.fail_slot(vantrel::standin::kGetTypeByChannel, -1);
        // The local db takes the place of the Receiver's own database, so each row decides whether
        // channel 0 exists and what type it reports.
        r.data.m_pRtdb = row.with_db ? &db : nullptr;
        r.feed(kA + kA);
        EXPECT_EQ(r.queue_size(), 2u);
        EXPECT_EQ(vantrel::testsupport::LinkAccess::frame_count(r.sys), 2u);
        EXPECT_EQ(db.calls(vantrel::standin::kSetIntByChannel) + db.calls(vantrel::standin::kSetDoubleByChannel) +
                      db.calls(vantrel::standin::kSetStringByChannel),
                  0);
        // The type is looked up again for each frame, even after a failed query: two frames make
        // two queries. With m_pRtdb null nothing can reach db, so that row expects 0.
        EXPECT_EQ(db.calls(vantrel::standin::kGetTypeByChannel), row.with_db ? 2 : 0);
    }
}

TEST(PublishCount, OneRetryOnAFailedWrite) {
    const struct {
        DATATYPE type;
        RtdbSlot slot;
        // With 1 failure the second call succeeds and one value is stored. With 5 the second call
        // fails too and nothing is stored, yet calls stays at 2: the attempts do not grow with the
        // failures.
        int failures;
        int calls;
        std::size_t stored;
    } rows[] = {
        {DT_INT, vantrel::standin::kSetIntByChannel, 1, 2, 1},
        {DT_DOUBLE, vantrel::standin::kSetDoubleByChannel, 1, 2, 1},
        {DT_STRING, vantrel::standin::kSetStringByChannel, 1, 2, 1},
        {DT_INT, vantrel::standin::kSetIntByChannel, 5, 2, 0},
        {DT_STRING, vantrel::standin::kSetStringByChannel, 5, 2, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " failing " + std::to_string(row.failures));
        Receiver r(row.type);
        r.db.fail_slot(row.slot, row.failures);
        r.feed(kA);
        EXPECT_EQ(r.db.calls(row.slot), row.calls);
        EXPECT_EQ(r.db.channel_writes(0).size(), row.stored);
        // Giving up on the write leaves the frame queued and counted once; the retry must not
        // count it again.
        EXPECT_EQ(r.queue_size(), 1u);
        EXPECT_EQ(vantrel::testsupport::LinkAccess::frame_count(r.sys), 1u);
    }
}

TEST(PublishCount, StringRetrySendsTheSameText) {
    Receiver r(DT_STRING);
    r.db.fail_slot(vantrel::standin::kSetStringByChannel, 1);
    // The failure hits the first frame's first attempt. A retry that counted anew would send "2"
    // for that frame, and the second frame would then show "3".
    r.feed(kA + kA);
    const auto writes = r.db.channel_writes(0);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].s, "1");
    EXPECT_EQ(writes[1].s, "2");
}

TEST(PublishCount, CountPastTheSignedRange) {
    // Wraps in unsigned arithmetic; channel 0 shows the 32-bit pattern.
    const struct {
        std::uint32_t before;
        std::uint32_t after;
        int published;
        const char* text;
    } rows[] = {
        {0x7FFFFFFEu, 0x7FFFFFFFu, INT_MAX, "2147483647"},
        {0x7FFFFFFFu, 0x80000000u, INT_MIN, "-2147483648"},
        {0xFFFFFFFFu, 0u, 0, "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.before);
        Receiver ri(DT_INT), rs(DT_STRING);
        // Seeding the counter reaches the boundary with one frame: 0x7FFFFFFF plus 1 is
        // 0x80000000, which channel 0 shows as INT_MIN or as the text "-2147483648".
        vantrel::testsupport::LinkAccess::frame_count(ri.sys) = row.before;
        vantrel::testsupport::LinkAccess::frame_count(rs.sys) = row.before;
        ri.feed(kA);
        rs.feed(kA);
        EXPECT_EQ(vantrel::testsupport::LinkAccess::frame_count(ri.sys), row.after);
        EXPECT_EQ(ri.db.GetChannel(0).i, row.published);
        EXPECT_EQ(rs.db.GetChannel(0).s, row.text);
    }
}

TEST(PublishCount, NotUnderTheQueueMutex) {
    // The database may call back into the host; the write must not happen
    // while the link mutex is held. Another thread tries the lock from
    // inside the write.
    Receiver r(DT_INT);
    int free_during_write = 0, writes = 0;
    r.db.OnWrite([&](const std::string&, const vantrel::standin::Value&) {
        ++writes;
        // The writing thread might itself be the holder, so it cannot ask. try_lock is needed
        // because a blocking lock would deadlock with the join below if the mutex were held.
        std::thread probe([&] {
            if (vantrel::testsupport::LinkAccess::mutex(r.sys).try_lock()) {
                ++free_during_write;
                vantrel::testsupport::LinkAccess::mutex(r.sys).unlock();
            }
        });
        // Joining inside the callback keeps the write in progress until the probe is done, and
        // lets the plain int free_during_write be read afterwards without a lock.
        probe.join();
    });
    r.feed(kA + kA);
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(free_during_write, 2);
}

}  // namespace
