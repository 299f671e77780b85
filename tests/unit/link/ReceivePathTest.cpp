/*
 * Feeds byte streams to the receive path, cut into reads at chosen places, and checks which frames
 * come out of the queue, in which order, and what stays buffered. The scanner looks for "##",
 * waits for the line end, and accepts or rejects the candidate; after a rejection it goes on from
 * a later "##", so a frame behind junk is still found. Accepted frames go into a queue of 64 that
 * gives up its oldest entry when full, while the frame counter keeps counting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hj212/frame/Frame.h"
#include "tests/support/FrameMaker.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/support/PublicFrames.h"
#include "tests/support/ScanReasons.h"
#include "tests/unit/link/LinkFixture.h"

namespace {

using linktest::pieces;
using linktest::Receiver;
using vantrel::testsupport::make_frame;
using vantrel::testsupport::moved_reasons;
using vantrel::testsupport::valid_frame;

const std::string kA = valid_frame("QN=1;ST=32;CN=2011;CP=&&w01018-Rtd=1.5&&");
const std::string kB = valid_frame("QN=2;ST=32;CN=2011;CP=&&w01018-Rtd=2.5&&");
const std::string kC = valid_frame("QN=3;ST=32;CN=2011;CP=&&w01018-Rtd=3.5&&");

// Offset 3 of a frame, as used in the table, lies inside the four length digits at offsets 2 to 5.
std::string with_nul(const std::string& s, std::size_t at) {
    std::string out = s;
    out.insert(at, 1, '\0');
    return out;
}

struct Row {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> queued;
    // An empty text means that no reason counter moved, so a row also fails on an unexpected
    // rejection or drop.
    std::string reasons;  // the reason counters that moved
};

std::string reasons(const HJ::ReceiveCounters& r) { return moved_reasons(r.scan, r.dropped); }

std::vector<std::string> bytewise(const std::string& s) { return pieces(s, 1); }

TEST(ReceivePath, Table) {
    // The forced CRC 0000 and, below, the length field 0005 on a 12-character segment spoil one
    // field each, so one reason counter moves per frame.
    const std::string bad_crc = make_frame("QN=9;CP=&&&&", "", "0000");
    const std::string bad_len = make_frame("QN=9;CP=&&&&", "0005");
    // The explicit 13 counts 5 characters, the NUL and 7 more; without it the string would end
    // after "QN=9;".
    const std::string nul_frame = make_frame(std::string("QN=9;\0CP=&&&&", 13));
    // stray_header moves along with bad_length in the rows where another "##" lies before the
    // failed candidate's line end: in "##ab" plus a frame, "ab##" is no length, and the scan goes
    // on from the frame's own "##". In "##0003ab" the line end comes first, so too_short moves
    // alone.
    const Row rows[] = {
        {"one frame", {kA}, {kA}, ""},
        {"stray bytes before the frame are dropped", {"xx\r\nyy" + kA}, {kA}, ""},
        {"two frames in one read", {kA + kB}, {kA, kB}, ""},
        {"frame split over two reads", {kA.substr(0, 10), kA.substr(10)}, {kA}, ""},
        {"frame split inside its line end", {kA.substr(0, kA.size() - 1), kA.substr(kA.size() - 1) + kB}, {kA, kB}, ""},
        {"frame byte by byte", bytewise(kA + kB), {kA, kB}, ""},
        {"resync after a false start", {"##0003ab\r\n" + kA}, {kA}, "too_short=1"},
        {"bad CRC, then valid", {bad_crc + kA}, {kA}, "bad_crc=1"},
        {"bad length, then valid", {bad_len, kA}, {kA}, "bad_length=1"},
        {"'##' split over two reads", {"noise#", kA.substr(1)}, {kA}, ""},
        {"'##' split, byte by byte", bytewise("zz" + kA), {kA}, ""},
        {"stray '##ab' directly before a valid frame", {"##ab" + kA + kB}, {kA, kB}, "bad_length=1 stray_header=1"},
        {"stray '##ab', the frame in the next read", {"##ab", kA}, {kA}, "bad_length=1 stray_header=1"},
        {"'###' before a frame", {"#" + kA}, {kA}, "bad_length=1 stray_header=1"},
        {"frame inside a failed candidate's span", {"##00" + kA}, {kA}, "bad_length=1 stray_header=1"},
        {"NUL between two frames in one read", {kA + std::string(1, '\0') + kB}, {kA, kB}, ""},
        {"NUL before a frame in the same read", {std::string("x\0y", 3) + kA}, {kA}, ""},
        {"NUL inside a frame rejects it only", {nul_frame + kB}, {kB}, "nul_byte=1"},
        {"NUL inside a frame's length field", {with_nul(kA, 3) + kB}, {kB}, "bad_length=1"},
        {"frame with an LF-only line end is lost, the next is not",
         {kA.substr(0, kA.size() - 2) + "\n" + kB},
         {kB},
         "bad_length=1 stray_header=1"},
        {"'##' inside a segment is harmless",
         {valid_frame("CP=&&##0003abcD701&&") + kA},
         {valid_frame("CP=&&##0003abcD701&&"), kA},
         ""},
        {"bytes without '##' vanish", {"abc\r\n", "def", kA}, {kA}, ""},
        {"empty read changes nothing", {"", kA, ""}, {kA}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Receiver r;
        r.feed_all(row.reads);
        EXPECT_EQ(r.queued(), row.queued);
        EXPECT_EQ(vantrel::testsupport::LinkAccess::frame_count(r.sys), row.queued.size());
        EXPECT_EQ(r.sys.status(), 0u);
        // What another thread reads: the copy published after the last read.
        const HJ::ReceiveCounters published = r.sys.receive_counters();
        EXPECT_EQ(reasons(published), row.reasons);
        EXPECT_EQ(published.scan.frames, row.queued.size());
        // fed covers junk and rejected frames too, so it has to match the plain sum of the read
        // sizes.
        std::size_t fed = 0;
        for (const std::string& read : row.reads) fed += read.size();
        EXPECT_EQ(published.scan.fed, fed);
    }
}

TEST(ReceivePath, HundredFramesInARow) {
    std::string stream;
    std::vector<std::string> frames;
    for (unsigned i = 0; i < 100; ++i) {
        frames.push_back(vantrel::testsupport::sized_frame(100 + i, i));
        stream += frames.back();
    }
    for (std::size_t piece : {stream.size(), std::size_t{512}, std::size_t{7}}) {
        SCOPED_TRACE(piece);
        Receiver r;
        r.feed_all(pieces(stream, piece));
        EXPECT_EQ(vantrel::testsupport::LinkAccess::frame_count(r.sys), 100u);
        // 100 frames less the 64 the queue holds leaves 36 dropped, so the survivors start at
        // index 36, however the stream was cut.
        EXPECT_EQ(r.queued(), std::vector<std::string>(frames.begin() + 36, frames.end()));
        EXPECT_EQ(r.sys.receive_counters().dropped, 36u);
    }
}

TEST(ReceivePath, FullQueueDropsTheOldest) {
    Receiver r;
    std::vector<std::string> frames;
    for (unsigned i = 1; i <= 65; ++i) {
        frames.push_back(vantrel::testsupport::sized_frame(60, i));
        r.feed(frames.back());
    }
    EXPECT_EQ(vantrel::testsupport::LinkAccess::frame_count(r.sys), 65u);
    EXPECT_EQ(r.queued(), std::vector<std::string>(frames.begin() + 1, frames.end()));
    EXPECT_EQ(r.sys.receive_counters().dropped, 1u);
}

// Frames arrive ('+n': n frames, one read each) and the script takes them
// ('-n'): only a frame arriving at 64 held drops one, and the queue keeps
// the newest in order however often its ring went round.
TEST(ReceivePath, DroppedFramesAreCountedOnlyWhenTheQueueIsFull) {
    const struct {
        const char* name;
        // For {70, -32, 40}: 70 arrivals drop 6 and leave tags 7 to 70, the take leaves 39 to 70,
        // and 40 more make 72, which drops 8. That gives 14 dropped in all and tag 47 as the
        // oldest.
        std::vector<int> steps;
        std::uint64_t dropped;
        unsigned first_queued;  // tag of the oldest frame left; the rest follow in order
        std::size_t left;
    } rows[] = {
        {"64 fill it exactly", {64}, 0, 1, 64},
        {"a take before the 65th makes room", {64, -1, 1}, 0, 2, 64},
        {"taken as they come, never full", {10, -10, 60, -60, 64}, 0, 71, 64},
        {"200 in a row", {200}, 136, 137, 64},
        {"full, half taken, full again", {70, -32, 40}, 14, 47, 64},
        {"all taken after an overflow", {100, -64}, 36, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Receiver r;
        unsigned tag = 0;
        std::string out;
        for (int step : row.steps) {
            // A positive step runs just this loop and a negative one just the next. The scripts
            // never take more than is held, so a result below 0 is a failure.
            for (int i = 0; i < step; ++i) r.feed(vantrel::testsupport::sized_frame(60, ++tag));
            for (int i = 0; i > step; --i) ASSERT_GE(r.sys.take_frame(out), 0);
        }
        EXPECT_EQ(r.sys.receive_counters().dropped, row.dropped);
        const std::vector<std::string> queued = r.queued();
        ASSERT_EQ(queued.size(), row.left);
        for (std::size_t i = 0; i < queued.size(); ++i)
            EXPECT_EQ(queued[i], vantrel::testsupport::sized_frame(60, row.first_queued + static_cast<unsigned>(i)));
    }
}

TEST(ReceivePath, UnterminatedCandidateBound) {
    // A candidate without a line end is kept up to 10011 bytes from its "##"
    // (the largest frame the check accepts); one byte more and it is given
    // up, and without another "##" in it nothing but a final "#" stays.
    const struct {
        // The length includes the "##": 2 + 10009 bytes reach the bound of 10011 exactly and are
        // kept, and one more clears the buffer. A final "#" survives because the next read may
        // start with the second "#" of a header.
        std::string pending;
        std::size_t buffered;
    } rows[] = {
        {"##" + std::string(10009, 'x'), 10011},
        {"##" + std::string(10010, 'x'), 0},
        {"##" + std::string(11998, 'x'), 0},
        {"##" + std::string(10009, 'x') + "#", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pending.size());
        Receiver r;
        r.feed("junk" + row.pending);
        EXPECT_EQ(vantrel::testsupport::LinkAccess::recv_buffer(r.sys).size(), row.buffered);
        // The line end closes a candidate that is still held, so that it is rejected and the frame
        // behind it can be accepted.
        r.feed("\r\n" + kA);
        EXPECT_EQ(r.queued(), std::vector<std::string>{kA});
        EXPECT_TRUE(vantrel::testsupport::LinkAccess::recv_buffer(r.sys).empty());
    }
}

TEST(ReceivePath, LongFramesHoweverTcpCutsThem) {
    // Where the link cuts a long frame, or the junk before it, must not
    // decide whether it arrives. cuts: the offsets where one read ends.
    const std::string f4102 = vantrel::testsupport::sized_frame(4102, 1);
    const std::string f6008 = vantrel::testsupport::sized_frame(6008, 2);
    const std::string f10011 = vantrel::testsupport::sized_frame(10011, 3);
    const std::string f2012 = vantrel::testsupport::sized_frame(2012, 4);
    const std::string stray = "##";
    // In the row with 8500 junk bytes the frame's "##" is at offset 8502. The read up to 10110
    // takes the stray candidate past 10011 bytes, so it is given up and the 1608 bytes from offset
    // 8502 stay; the last 404 bytes complete the frame of 2012.
    const struct {
        const char* name;
        std::string stream;
        std::vector<std::size_t> cuts;
        std::vector<std::string> queued;
    } rows[] = {
        {"4102-byte frame cut after 4096 bytes", f4102 + kA, {4096}, {f4102, kA}},
        {"6008-byte frame in 3000-byte reads", f6008, {3000, 6000}, {f6008}},
        {"6008-byte frame in 4500-byte reads", f6008, {4500}, {f6008}},
        {"10011-byte frame cut after 10000 bytes", f10011, {10000}, {f10011}},
        {"frame after a stray '##' and 3000 junk bytes, cut at 4500",
         stray + std::string(3000, 'x') + f2012,
         {4500},
         {f2012}},
        {"frame after a stray '##' and 5000 unterminated bytes",
         stray + std::string(5000, 'x') + f2012,
         {3000, 6000},
         {f2012}},
        // The stray candidate outgrows the bound before the frame's line end
        // arrives: it gives way to the frame's "##", not to nothing.
        {"frame begun inside 10010 unterminated bytes after a stray '##'",
         stray + std::string(8500, 'x') + f2012,
         {10010, 10110},
         {f2012}},
        {"12000 unterminated bytes without another '##', then a frame",
         stray + std::string(11998, 'x') + f2012,
         {12000},
         {f2012}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Receiver r;
        std::size_t at = 0;
        for (std::size_t cut : row.cuts) {
            r.feed(row.stream.substr(at, cut - at));
            at = cut;
            // Checked after each cut, because an excess in mid-stream would no longer show once
            // the last frame has been taken out.
            EXPECT_LE(vantrel::testsupport::LinkAccess::recv_buffer(r.sys).size(), 10011u);
        }
        r.feed(row.stream.substr(at));
        EXPECT_EQ(r.queued(), row.queued);
        EXPECT_EQ(vantrel::testsupport::LinkAccess::frame_count(r.sys), row.queued.size());
        EXPECT_TRUE(vantrel::testsupport::LinkAccess::recv_buffer(r.sys).empty());
    }
}

TEST(ReceivePath, LongFrameInOneRead) {
    // Up to 9999 data bytes a frame is accepted when it arrives whole.
    Receiver r;
    // 10011 is 2 for "##", 4 for the length field, 9999 data bytes, 4 for the CRC and 2 for the
    // line end.
    const std::string longest = vantrel::testsupport::sized_frame(10011, 3);
    r.feed(longest + kA);
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(r.queued(), (std::vector<std::string>{longest, kA}));
}

TEST(ReceivePath, PublicFramesStream) {
    // Every public frame back to back, in link-sized reads: exactly the
    // accepted ones arrive, in order, whatever the rejected ones look like.
    const auto frames = vantrel::testsupport::load_public_frames();
    std::string stream;
    std::vector<std::string> expected;
    for (const auto& f : frames) {
        stream += f.bytes;
        // The stream gets the bytes as they are, but the queue holds a frame from its "##" on, so
        // anything before that is cut from the expectation. An accepted entry without "##" would
        // make substr throw.
        if (f.accept) expected.push_back(f.bytes.substr(f.bytes.find("##")));
    }
    // Guards against a load that yields too little and would let the comparisons pass with few or
    // no frames. 16 is also below the queue's 64, so nothing is displaced.
    ASSERT_EQ(expected.size(), 16u);
    for (std::size_t piece : {std::size_t{512}, std::size_t{97}, stream.size()}) {
        SCOPED_TRACE(piece);
        Receiver r;
        r.feed_all(pieces(stream, piece));
        EXPECT_EQ(r.queued(), expected);
        for (const auto& q : r.queued()) EXPECT_TRUE(HJ::check_frame(q.data(), q.size()));
    }
}

TEST(ReceivePath, PendingBytesStayBounded) {
    // Garbage, stray "##" and partial frames never leave more than the
    // unfinished candidate (at most 10011 bytes) behind.
    Receiver r;
    std::string junk;
    // The text has CR but no LF, so no candidate in it ever ends. One round is 8571 bytes, under
    // the bound; from the second round on, candidates have to be given up.
    for (int i = 0; i < 3000; ++i) junk += (i % 7 == 0) ? "##" : "x1\r";
    for (int round = 0; round < 50; ++round) {
        r.feed(junk);
        ASSERT_LE(vantrel::testsupport::LinkAccess::recv_buffer(r.sys).size(), 10011u);
    }
    r.feed("\r\n" + kA);
    EXPECT_EQ(r.queued(), std::vector<std::string>{kA});
}

TEST(PopRecvString, EmptyOneAndTwo) {
    Receiver r;
    std::string out = "untouched";
    {
        // pop_recv_string is called with the mutex held by the caller. This block ends before the
        // feed, so the test does not hold the lock while frames are queued.
        std::lock_guard<HJ::Mutex> lock(vantrel::testsupport::LinkAccess::mutex(r.sys));
        EXPECT_EQ(vantrel::testsupport::LinkAccess::pop_recv_string(r.sys, out), -1);
    }
    EXPECT_EQ(out, "untouched");
    r.feed(kA + kB);
    std::lock_guard<HJ::Mutex> lock(vantrel::testsupport::LinkAccess::mutex(r.sys));
    // The result is the number of frames left after the take: 1, then 0 for the last one. -1 means
    // the queue was empty, and out then keeps its old text.
    EXPECT_EQ(vantrel::testsupport::LinkAccess::pop_recv_string(r.sys, out), 1);
    EXPECT_EQ(out, kA);
    EXPECT_EQ(vantrel::testsupport::LinkAccess::pop_recv_string(r.sys, out), 0);
    EXPECT_EQ(out, kB);
    EXPECT_EQ(vantrel::testsupport::LinkAccess::pop_recv_string(r.sys, out), -1);
    EXPECT_EQ(out, kB);
}

}  // namespace
