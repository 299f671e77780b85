#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hj212/frame/Frame.h"
#include "tests/support/FrameMaker.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/support/PublicFrames.h"
#include "tests/unit/link/LinkFixture.h"

namespace {

using linktest::Pieces;
using linktest::Receiver;
using testsupport::MakeFrame;
using testsupport::ValidFrame;

const std::string A = ValidFrame("QN=1;ST=32;CN=2011;CP=&&w01018-Rtd=1.5&&");
const std::string B = ValidFrame("QN=2;ST=32;CN=2011;CP=&&w01018-Rtd=2.5&&");
const std::string C = ValidFrame("QN=3;ST=32;CN=2011;CP=&&w01018-Rtd=3.5&&");

std::string WithNul(const std::string& s, std::size_t at) {
    std::string out = s;
    out.insert(at, 1, '\0');
    return out;
}

struct Row {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> queued;
};

std::vector<std::string> Bytewise(const std::string& s) { return Pieces(s, 1); }

TEST(ReceivePath, Table) {
    const std::string bad_crc = MakeFrame("QN=9;CP=&&&&", "", "0000");
    const std::string bad_len = MakeFrame("QN=9;CP=&&&&", "0005");
    const std::string nul_frame = MakeFrame(std::string("QN=9;\0CP=&&&&", 13));
    const Row rows[] = {
        {"one frame", {A}, {A}},
        {"stray bytes before the frame are dropped", {"xx\r\nyy" + A}, {A}},
        {"two frames in one read", {A + B}, {A, B}},
        {"frame split over two reads", {A.substr(0, 10), A.substr(10)}, {A}},
        {"frame split inside its line end", {A.substr(0, A.size() - 1), A.substr(A.size() - 1) + B}, {A, B}},
        {"frame byte by byte", Bytewise(A + B), {A, B}},
        {"resync after a false start", {"##0003ab\r\n" + A}, {A}},
        {"bad CRC, then valid", {bad_crc + A}, {A}},
        {"bad length, then valid", {bad_len, A}, {A}},
        {"'##' split over two reads", {"noise#", A.substr(1)}, {A}},
        {"'##' split, byte by byte", Bytewise("zz" + A), {A}},
        {"stray '##ab' directly before a valid frame", {"##ab" + A + B}, {A, B}},
        {"stray '##ab', the frame in the next read", {"##ab", A}, {A}},
        {"'###' before a frame", {"#" + A}, {A}},
        {"frame inside a failed candidate's span", {"##00" + A}, {A}},
        {"NUL between two frames in one read", {A + std::string(1, '\0') + B}, {A, B}},
        {"NUL before a frame in the same read", {std::string("x\0y", 3) + A}, {A}},
        {"NUL inside a frame rejects it only", {nul_frame + B}, {B}},
        {"NUL inside a frame's length field", {WithNul(A, 3) + B}, {B}},
        {"frame with an LF-only line end is lost, the next is not", {A.substr(0, A.size() - 2) + "\n" + B}, {B}},
        {"'##' inside a segment is harmless",
         {ValidFrame("CP=&&##0003abcD701&&") + A},
         {ValidFrame("CP=&&##0003abcD701&&"), A}},
        {"bytes without '##' vanish", {"abc\r\n", "def", A}, {A}},
        {"empty read changes nothing", {"", A, ""}, {A}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Receiver r;
        r.FeedAll(row.reads);
        EXPECT_EQ(r.Queued(), row.queued);
        EXPECT_EQ(testsupport::LinkAccess::frame_count(r.sys), row.queued.size());
        EXPECT_EQ(r.sys.status(), 0u);
    }
}

TEST(ReceivePath, HundredFramesInARow) {
    std::string stream;
    std::vector<std::string> frames;
    for (unsigned i = 0; i < 100; ++i) {
        frames.push_back(testsupport::SizedFrame(100 + i, i));
        stream += frames.back();
    }
    for (std::size_t piece : {stream.size(), std::size_t{512}, std::size_t{7}}) {
        SCOPED_TRACE(piece);
        Receiver r;
        r.FeedAll(Pieces(stream, piece));
        EXPECT_EQ(testsupport::LinkAccess::frame_count(r.sys), 100u);
        EXPECT_EQ(r.Queued(), std::vector<std::string>(frames.begin() + 36, frames.end()));
    }
}

TEST(ReceivePath, FullQueueDropsTheOldest) {
    Receiver r;
    std::vector<std::string> frames;
    for (unsigned i = 1; i <= 65; ++i) {
        frames.push_back(testsupport::SizedFrame(60, i));
        r.Feed(frames.back());
    }
    EXPECT_EQ(testsupport::LinkAccess::frame_count(r.sys), 65u);
    EXPECT_EQ(r.Queued(), std::vector<std::string>(frames.begin() + 1, frames.end()));
}

TEST(ReceivePath, UnterminatedCandidateBound) {
    // A candidate without a line end is kept up to 10011 bytes from its "##"
    // (the largest frame the check accepts); one byte more and it is given
    // up, and without another "##" in it nothing but a final "#" stays.
    const struct {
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
        r.Feed("junk" + row.pending);
        EXPECT_EQ(testsupport::LinkAccess::recv_buffer(r.sys).size(), row.buffered);
        r.Feed("\r\n" + A);
        EXPECT_EQ(r.Queued(), std::vector<std::string>{A});
        EXPECT_TRUE(testsupport::LinkAccess::recv_buffer(r.sys).empty());
    }
}

TEST(ReceivePath, LongFramesHoweverTcpCutsThem) {
    // Where the link cuts a long frame, or the junk before it, must not
    // decide whether it arrives. cuts: the offsets where one read ends.
    const std::string f4102 = testsupport::SizedFrame(4102, 1);
    const std::string f6008 = testsupport::SizedFrame(6008, 2);
    const std::string f10011 = testsupport::SizedFrame(10011, 3);
    const std::string f2012 = testsupport::SizedFrame(2012, 4);
    const std::string stray = "##";
    const struct {
        const char* name;
        std::string stream;
        std::vector<std::size_t> cuts;
        std::vector<std::string> queued;
    } rows[] = {
        {"4102-byte frame cut after 4096 bytes", f4102 + A, {4096}, {f4102, A}},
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
            r.Feed(row.stream.substr(at, cut - at));
            at = cut;
            EXPECT_LE(testsupport::LinkAccess::recv_buffer(r.sys).size(), 10011u);
        }
        r.Feed(row.stream.substr(at));
        EXPECT_EQ(r.Queued(), row.queued);
        EXPECT_EQ(testsupport::LinkAccess::frame_count(r.sys), row.queued.size());
        EXPECT_TRUE(testsupport::LinkAccess::recv_buffer(r.sys).empty());
    }
}

TEST(ReceivePath, LongFrameInOneRead) {
    // Up to 9999 data bytes a frame is accepted when it arrives whole.
    Receiver r;
    const std::string longest = testsupport::SizedFrame(10011, 3);
    r.Feed(longest + A);
    EXPECT_EQ(r.Queued(), (std::vector<std::string>{longest, A}));
}

TEST(ReceivePath, PublicFramesStream) {
    // Every public frame back to back, in link-sized reads: exactly the
    // accepted ones arrive, in order, whatever the rejected ones look like.
    const auto frames = testsupport::LoadPublicFrames();
    std::string stream;
    std::vector<std::string> expected;
    for (const auto& f : frames) {
        stream += f.bytes;
        if (f.accept) expected.push_back(f.bytes.substr(f.bytes.find("##")));
    }
    ASSERT_EQ(expected.size(), 16u);
    for (std::size_t piece : {std::size_t{512}, std::size_t{97}, stream.size()}) {
        SCOPED_TRACE(piece);
        Receiver r;
        r.FeedAll(Pieces(stream, piece));
        EXPECT_EQ(r.Queued(), expected);
        for (const auto& q : r.Queued()) EXPECT_TRUE(HJ::check_frame(q.data(), q.size()));
    }
}

TEST(ReceivePath, PendingBytesStayBounded) {
    // Garbage, stray "##" and partial frames never leave more than the
    // unfinished candidate (at most 10011 bytes) behind.
    Receiver r;
    std::string junk;
    for (int i = 0; i < 3000; ++i) junk += (i % 7 == 0) ? "##" : "x1\r";
    for (int round = 0; round < 50; ++round) {
        r.Feed(junk);
        ASSERT_LE(testsupport::LinkAccess::recv_buffer(r.sys).size(), 10011u);
    }
    r.Feed("\r\n" + A);
    EXPECT_EQ(r.Queued(), std::vector<std::string>{A});
}

TEST(PopRecvString, EmptyOneAndTwo) {
    Receiver r;
    std::string out = "untouched";
    {
        std::lock_guard<HJ::Mutex> lock(testsupport::LinkAccess::mutex(r.sys));
        EXPECT_EQ(testsupport::LinkAccess::pop_recv_string(r.sys, out), -1);
    }
    EXPECT_EQ(out, "untouched");
    r.Feed(A + B);
    std::lock_guard<HJ::Mutex> lock(testsupport::LinkAccess::mutex(r.sys));
    EXPECT_EQ(testsupport::LinkAccess::pop_recv_string(r.sys, out), 1);
    EXPECT_EQ(out, A);
    EXPECT_EQ(testsupport::LinkAccess::pop_recv_string(r.sys, out), 0);
    EXPECT_EQ(out, B);
    EXPECT_EQ(testsupport::LinkAccess::pop_recv_string(r.sys, out), -1);
    EXPECT_EQ(out, B);
}

}  // namespace
