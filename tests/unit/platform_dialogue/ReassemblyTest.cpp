/*
 * Feeds decoded packet segments to a Reassembly and checks the messages it hands back. A message
 * stays open under its QN until finish, expire or the limit on open messages ends it. The ended
 * message is then appended to the caller's done vector, with its packets in PNO order and its
 * missing, repeated and out-of-range numbers. The tests also cover the limits that keep memory
 * bounded: open messages, bytes of packet text and listed numbers. Times are passed in by the
 * caller, so idle time is tested without sleeping.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/platform/dialogue/Reassembly.h"

namespace {

using vantrel::common::decode_segment;
using vantrel::platform::Message;
using vantrel::platform::Reassembly;
using Clock = Reassembly::Clock;

// The CP item n repeats the PNO, so a test can read from a kept packet which one it was:
// packet("Q", 3, 2) carries n=2.
std::string packet(const std::string& qn, int pnum, int pno, const char* flag = "6") {
    return "QN=" + qn + ";ST=32;CN=2051;Flag=" + flag + ";PNUM=" + std::to_string(pnum) +
           ";PNO=" + std::to_string(pno) + ";CP=&&n=" + std::to_string(pno) + "&&";
}

TEST(Reassembly, SaysWhichPacketsAreMissingOrCameTwice) {
    struct Row {
        const char* name;
        int pnum;
        std::vector<int> pnos;
        std::vector<int> missing;
        std::vector<int> duplicates;
        std::vector<int> out_of_range;
        std::vector<std::string> order;  // n of the packets kept, in PNO order
    } rows[] = {
        {"in order", 3, {1, 2, 3}, {}, {}, {}, {"1", "2", "3"}},
        {"out of order", 3, {3, 1, 2}, {}, {}, {}, {"1", "2", "3"}},
        {"one missing", 4, {1, 2, 4}, {3}, {}, {}, {"1", "2", "4"}},
        {"a duplicate after the last", 2, {1, 2, 2}, {}, {2}, {}, {"1", "2"}},
        {"numbers outside PNUM", 2, {0, 1, 3}, {2}, {}, {0, 3}, {"1"}},
        {"only the last", 5, {5}, {1, 2, 3, 4}, {}, {}, {"5"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reassembly r;
        std::vector<Message> done;
        // add returns true for repeated and out-of-range numbers too: the result says that the
        // packet belongs to a multi-packet message, not that its content was kept.
        for (int pno : row.pnos) EXPECT_TRUE(r.add(decode_segment(packet("Q", row.pnum, pno)), Clock::now(), done));
        // Even with 1, 2 and 3 of 3 received the message stays open, which leaves room for a
        // duplicate after the last packet to be noticed, as in {1, 2, 2}.
        EXPECT_TRUE(done.empty());
        r.finish("Q", done);
        ASSERT_EQ(done.size(), 1u);
        const Message& m = done[0];
        EXPECT_EQ(m.qn, "Q");
        EXPECT_EQ(m.cn, "2051");
        EXPECT_EQ(m.pnum, row.pnum);
        EXPECT_EQ(m.missing, row.missing);
        EXPECT_EQ(m.duplicates, row.duplicates);
        EXPECT_EQ(m.out_of_range, row.out_of_range);
        // Completeness depends on missing numbers alone, so the row {1, 2, 2} of 2 is complete in
        // spite of its duplicate.
        EXPECT_EQ(m.complete(), row.missing.empty());
        std::vector<std::string> order;
        // Packets that did not come leave no gap here: {1, 2, 4} of 4 gives three entries, not
        // four with an empty one.
        for (const auto& items : m.packets) order.push_back(items.at(0).second);
        EXPECT_EQ(order, row.order);
        EXPECT_EQ(r.open(), 0u);
    }
}

TEST(Reassembly, TakesOnlyPacketsOfMultiPacketMessages) {
    // Refused in turn: a Flag without the bit of value 2 (4 against 6), a Flag that is no number,
    // no PNUM, a PNO that is no number, and PNUM values of 0 and 10001. A refused segment must not
    // open a message either.
    for (const std::string& segment :
         {packet("Q", 2, 1, "4"), packet("Q", 2, 1, "x"), std::string("QN=Q;CN=2051;Flag=6;PNO=1;CP=&&&&"),
          std::string("QN=Q;CN=2051;Flag=6;PNUM=2;PNO=one;CP=&&&&"), packet("Q", 0, 1), packet("Q", 10001, 1)}) {
        SCOPED_TRACE(segment);
        Reassembly r;
        std::vector<Message> done;
        EXPECT_FALSE(r.add(decode_segment(segment), Clock::now(), done));
        EXPECT_EQ(r.open(), 0u);
    }
}

TEST(Reassembly, EndsIdleMessagesAndBoundsTheOpenOnes) {
    Reassembly r;
    std::vector<Message> done;
    const auto t0 = Clock::now();
    r.add(decode_segment(packet("A", 2, 1)), t0, done);
    r.add(decode_segment(packet("B", 2, 1)), t0 + std::chrono::seconds(2), done);
    // At t0+3 s with a 2 s limit, A has been idle for 3 s and ends, while B has been idle for 1 s
    // and stays.
    r.expire(t0 + std::chrono::seconds(3), std::chrono::seconds(2), done);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].qn, "A");
    EXPECT_EQ(r.open(), 1u);
    EXPECT_EQ(r.oldest_activity(), t0 + std::chrono::seconds(2));

    // add appends to done and does not empty it, so the message A has to be cleared before the
    // next count.
    done.clear();
    // With B still open, kMaxOpen + 5 new messages make kMaxOpen + 6, so six must give way: B,
    // then M0 to M4. The rising times make the order of idleness certain.
    for (std::size_t i = 0; i < Reassembly::kMaxOpen + 5; ++i)
        r.add(decode_segment(packet("M" + std::to_string(i), 2, 1)),
              t0 + std::chrono::seconds(10 + static_cast<int>(i)), done);
    EXPECT_EQ(r.open(), Reassembly::kMaxOpen);
    ASSERT_EQ(done.size(), 6u);
    EXPECT_EQ(done[0].qn, "B") << "the longest idle one makes room first";
    EXPECT_EQ(done[1].qn, "M0");
}

TEST(Reassembly, KeepsABoundedAmountOfPacketText) {
    Reassembly r;
    std::vector<Message> done;
    const std::string big(9000, 'v');
    // The division gives the number of whole 9000-byte values that fit the bound; ten more make
    // sure that the last packets go past it.
    const int pnum = static_cast<int>(Reassembly::kMaxBytes / big.size()) + 10;
    for (int pno = 1; pno <= pnum; ++pno)
        r.add(decode_segment("QN=Q;CN=2051;Flag=6;PNUM=" + std::to_string(pnum) + ";PNO=" + std::to_string(pno) +
                             ";CP=&&k=" + big + "&&"),
              Clock::now(), done);
    EXPECT_LE(r.bytes(), Reassembly::kMaxBytes);
    r.finish("Q", done);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].complete()) << "every packet is still counted";
    // A packet whose text is dropped still has its entry, an empty one, so at(0) must not be used
    // on a packet without checking it first.
    EXPECT_EQ(static_cast<int>(done[0].packets.size()), pnum);
    EXPECT_TRUE(done[0].packets.back().empty()) << "the text beyond the bound is not kept";
    EXPECT_EQ(done[0].packets.front().at(0).second, big);
    EXPECT_EQ(r.bytes(), 0u);
}

}  // namespace

namespace {

// The segment of packet(qn, pnum, 1) with its PNO set to pno.
vantrel::common::DecodedSegment numbered(vantrel::common::DecodedSegment segment, long pno) {
    // The segment is taken by value, so the caller's base stays as it was. The CP item n is not
    // changed and remains 1.
    for (auto& field : segment.fields)
        if (field.first == "PNO") field.second = std::to_string(pno);
    return segment;
}

}  // namespace

// A station may send any number of packets with numbers outside 1..PNUM, or
// the same packet again and again: they are counted, and only the first few
// numbers are kept, so memory stays as it was.
TEST(Reassembly, CountsOutOfRangeAndRepeatedPacketsWithoutKeepingThem) {
    struct Row {
        const char* name;
        long first;  // PNOs first, first + 1, ... (0 and below, or past PNUM)
        long step;
        long repeat_of;  // or the same PNO each time (0: not)
        long long out_of_range;
        long long duplicates;
    } rows[] = {
        {"numbers past PNUM", 4, 1, 0, 200000, 0},
        {"numbers below 1", 0, -1, 0, 200000, 0},
        {"one packet sent again", 0, 0, 2, 0, 199999},
    };
    // Decoded once; numbered then changes the PNO in a copy for each of the 200000 packets.
    const auto base = decode_segment(packet("Q", 3, 1));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reassembly r;
        std::vector<Message> done;
        // Packet 1 opens the message properly first, so it is never among the missing ones below.
        ASSERT_TRUE(r.add(numbered(base, 1), Clock::now(), done));
        for (long i = 0; i < 200000; ++i) {
            // The first row runs from 4 to 200003, the second from 0 down to -199999, and the
            // third sends 2 each time. Of those 200000 the first is new, which leaves 199999
            // duplicates.
            const long pno = row.repeat_of ? row.repeat_of : row.first + i * row.step;
            r.add(numbered(base, pno), Clock::now(), done);
        }
        // At most packets 1 and 2 are really held; the rest of the allowance is for the two lists
        // of numbers, out of range and duplicates.
        EXPECT_LE(r.kept(), 2 + 2 * Reassembly::kMaxListed) << "packets kept for the open message";
        r.finish("Q", done);
        ASSERT_EQ(done.size(), 1u);
        const Message& m = done[0];
        EXPECT_EQ(m.out_of_range_count, row.out_of_range);
        EXPECT_EQ(m.duplicate_count, row.duplicates);
        EXPECT_EQ(m.out_of_range.size(), row.out_of_range ? Reassembly::kMaxListed : 0u);
        // A number repeated many times is listed once, while duplicate_count goes on counting.
        EXPECT_EQ(m.duplicates.size(), row.duplicates ? 1u : 0u);
        // The numbers listed are the first that came.
        if (row.out_of_range) {
            const bool listed =
                std::find(m.out_of_range.begin(), m.out_of_range.end(), row.first) != m.out_of_range.end();
            EXPECT_TRUE(listed) << "the first number that came is listed";
        }
        const std::vector<int> missing = row.repeat_of == 2 ? std::vector<int>{3} : std::vector<int>{2, 3};
        EXPECT_EQ(m.missing, missing);
        EXPECT_EQ(r.kept(), 0u);
    }
}
