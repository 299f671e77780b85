/*
 * Feeds byte streams to FrameScanner and checks what reaches its sink: frames, rejected candidates
 * and skipped bytes. A candidate runs from "##" to the next CR LF. If it fails, bytes are given up
 * only as far as the next "##" inside it, so a good frame behind a stray header is still found.
 * Undecided bytes stay pending until more are fed, flush reports them or discard drops them.
 * Recorder turns each finding into a line of text, and expect_balanced compares the counters with
 * the recorded frame bytes.
 */
#include "hj212/frame/FrameScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "tests/support/FrameMaker.h"
#include "tests/support/ScanReasons.h"

namespace {

using HJ::FrameScanner;
using HJ::SkipReason;
using vantrel::testsupport::make_frame;
using vantrel::testsupport::moved_reasons;
using vantrel::testsupport::valid_frame;

const char* name(SkipReason why) {
    switch (why) {
    case SkipReason::BeforeHeader:
        return "before";
    case SkipReason::NoHeader:
        return "none";
    case SkipReason::TooLong:
        return "long";
    case SkipReason::Unfinished:
        return "unfinished";
    }
    // Reached only for a value outside the four cases. With no default label, a compiler that
    // warns about unhandled enumerators can point out a new SkipReason.
    return "?";
}

// Every finding as one line: "F:<frame>", "R<skipped>:<candidate>" or
// "<reason>:<bytes>".
struct Recorder final : HJ::FrameSink {
    std::vector<std::string> seen;
    // Summed for expect_balanced, which needs the bytes delivered as frames.
    std::uint64_t frame_bytes = 0;
    void on_frame(const char* frame, std::size_t len) override {
        frame_bytes += len;
        seen.push_back("F:" + std::string(frame, len));
    }
    void on_rejected(const char* candidate, std::size_t len, std::size_t skipped) override {
        // skipped can be smaller than len, because the bytes from an inner header on are scanned
        // again. For "##ab" followed by kA the line starts with R4, and kA is then reported as a
        // frame.
        seen.push_back("R" + std::to_string(skipped) + ":" + std::string(candidate, len));
    }
    void on_skipped(const char* bytes, std::size_t len, SkipReason why) override {
        seen.push_back(std::string(name(why)) + ":" + std::string(bytes, len));
    }
};

// Every byte fed is in a frame, given up, or pending; every rejected
// candidate has exactly one reason.
void expect_balanced(const FrameScanner& s, const Recorder& r) {
    // A rejected candidate enters this sum through skipped, with only the part given up. Adding
    // its full length would count an inner frame twice.
    EXPECT_EQ(s.counters().fed, r.frame_bytes + s.counters().skipped + s.pending().size());
    const HJ::ScanCounters& c = s.counters();
    EXPECT_EQ(c.too_short + c.bad_length + c.nul_byte + c.bad_crc, c.rejected);
    // stray_header comes on top of one of the four reasons, as in "bad_length=1 stray_header=1",
    // so it is not part of the sum above.
    EXPECT_LE(c.stray_header, c.rejected);
}

const std::string kA = valid_frame("QN=1;ST=32;CN=2011;CP=&&w01018-Rtd=1.5&&");
const std::string kB = valid_frame("QN=2;ST=32;CN=2011;CP=&&w01018-Rtd=2.5&&");

TEST(FrameScanner, ReportsFramesRejectsAndSkippedBytes) {
    const std::string bad_crc = make_frame("QN=9;CP=&&&&", "", "0000");
    // A frame whose CRC has hex letters, written in lower case.
    std::string lower;
    // Up to 100 QN values are tried until a CRC holds a letter; one of digits alone would not
    // change in lower case and would prove nothing.
    for (int qn = 0; lower.empty() && qn < 100; ++qn) {
        const std::string f = valid_frame("QN=" + std::to_string(qn) + ";CP=&&&&");
        // The last 6 bytes are the four CRC digits and CR LF.
        const std::string crc = f.substr(f.size() - 6, 4);
        if (std::any_of(crc.begin(), crc.end(), [](char c) { return c >= 'A' && c <= 'F'; })) lower = f;
    }
    ASSERT_FALSE(lower.empty());
    for (std::size_t i = lower.size() - 6; i < lower.size() - 2; ++i)
        lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    struct Row {
        const char* name;
        // Each entry is one call of feed, while seen lists the findings of all the reads in order.
        std::vector<std::string> reads;
        std::vector<std::string> seen;
        std::string pending;
        std::uint64_t rejected;
        std::string reasons;  // the reason counters that moved
    };
    const std::string bad_len = make_frame("QN=9;CP=&&&&", "0005");
    // The 13 bytes are 5 before the NUL, the NUL itself and 7 behind it.
    const std::string nul = make_frame(std::string("QN=9;\0CP=&&&&", 13));
    std::string bad_hex = kA;
    // Replaces the last CRC digit, which stands just before CR LF.
    bad_hex[bad_hex.size() - 3] = 'G';
    // "##0003ab" with CR LF has 10 bytes, fewer than the 12 around an empty segment, hence
    // too_short. A frame ending in LF only has no CR LF of its own, so its candidate runs on to
    // the next frame's line end. Only kA.size() - 1 bytes are given up, up to the second header.
    const Row rows[] = {
        {"frames back to back", {kA + kB}, {"F:" + kA, "F:" + kB}, "", 0, ""},
        {"junk before a frame", {"xy\r\n" + kA}, {"before:xy\r\n", "F:" + kA}, "", 0, ""},
        {"junk with no header; a final '#' is kept", {"abc#"}, {"none:abc"}, "#", 0, ""},
        {"the kept '#' starts the next frame", {"abc#", kA.substr(1)}, {"none:abc", "F:" + kA}, "", 0, ""},
        {"a whole failed candidate",
         {bad_crc + kA},
         {"R" + std::to_string(bad_crc.size()) + ":" + bad_crc, "F:" + kA},
         "",
         1,
         "bad_crc=1"},
        {"a CRC field that is no hex",
         {bad_hex},
         {"R" + std::to_string(kA.size()) + ":" + bad_hex},
         "",
         1,
         "bad_crc=1"},
        {"a length field that does not fit",
         {bad_len + kA},
         {"R" + std::to_string(bad_len.size()) + ":" + bad_len, "F:" + kA},
         "",
         1,
         "bad_length=1"},
        {"a NUL inside", {nul}, {"R" + std::to_string(nul.size()) + ":" + nul}, "", 1, "nul_byte=1"},
        {"a line end right behind the header",
         {"##0003ab\r\n" + kA},
         {"R10:##0003ab\r\n", "F:" + kA},
         "",
         1,
         "too_short=1"},
        {"a stray header gives way to the frame inside its candidate",
         {"##ab" + kA},
         {"R4:##ab" + kA, "F:" + kA},
         "",
         1,
         "bad_length=1 stray_header=1"},
        {"a frame with an LF-only line end takes the next one's",
         {kA.substr(0, kA.size() - 2) + "\n" + kB},
         {"R" + std::to_string(kA.size() - 1) + ":" + kA.substr(0, kA.size() - 2) + "\n" + kB, "F:" + kB},
         "",
         1,
         "bad_length=1 stray_header=1"},
        {"lower-case CRC digits are a frame", {lower}, {"F:" + lower}, "", 0, ""},
        {"a frame cut by the read waits", {kA.substr(0, 9)}, {}, kA.substr(0, 9), 0, ""},
        {"junk after the last frame", {kA + "zz"}, {"F:" + kA, "none:zz"}, "", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Recorder r;
        FrameScanner s(r);
        for (const std::string& read : row.reads) s.feed(read.data(), read.size());
        EXPECT_EQ(r.seen, row.seen);
        // A final '#' may be the first half of a header and has to wait, whereas "zz" cannot begin
        // one and is reported at once.
        EXPECT_EQ(s.pending(), row.pending);
        EXPECT_EQ(s.counters().rejected, row.rejected);
        EXPECT_EQ(moved_reasons(s.counters()), row.reasons);
        EXPECT_EQ(s.counters().frames,
                  static_cast<std::uint64_t>(
                      std::count_if(r.seen.begin(), r.seen.end(), [](const std::string& e) { return e[0] == 'F'; })));
        expect_balanced(s, r);
    }
}

// A "##" with no line end is held up to the largest frame, then given up to
// its next "##"; a frame that started in the junk is still taken.
TEST(FrameScanner, TooLongCandidateGivesWayAtTheLimit) {
    const std::size_t limit = FrameScanner::kMaxFrameSize;
    struct Row {
        const char* name;
        std::string junk;
        std::string skipped;  // what is reported as too long
    };
    // A run given up as too long is counted once, whatever its length.
    const std::string open(limit, 'x');
    const Row rows[] = {
        {"just within the limit, then a frame", "##" + std::string(limit - kA.size(), 'x'), ""},
        {"one past the limit", "##" + open, "##" + open},
        {"a second header within the limit survives", "##" + open + "##", "##" + open},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Recorder r;
        FrameScanner s(r);
        s.feed(row.junk.data(), row.junk.size());
        // Pending bytes must stay bounded however long a header goes without a line end.
        EXPECT_LE(s.pending().size(), limit);
        if (row.skipped.empty()) {
            EXPECT_TRUE(r.seen.empty());
            EXPECT_EQ(s.pending(), row.junk);
        } else {
            ASSERT_EQ(r.seen.size(), 1u);
            EXPECT_EQ(r.seen[0], "long:" + row.skipped);
        }
        EXPECT_EQ(moved_reasons(s.counters()), row.skipped.empty() ? "" : "too_long=1");
        s.feed(kA.data(), kA.size());
        ASSERT_FALSE(r.seen.empty());
        expect_balanced(s, r);
        // After the flush nothing is pending, so frame bytes and skipped bytes alone must add up
        // to fed.
        s.flush();
        EXPECT_TRUE(s.pending().empty());
        EXPECT_EQ(s.counters().fed, r.frame_bytes + s.counters().skipped);
    }
}

// However the reads cut the stream, the same frames and rejected candidates
// come out, and after a flush the same bytes were given up.
TEST(FrameScanner, ReadBoundariesDoNotMatter) {
    // The stream mixes junk, a stray header, a lone '#' right before a header, a wrong CRC, a
    // loose line end, a NUL and a cut-off frame, so random cuts can fall in each of these places.
    // Three good frames lie between them.
    const std::string stream = "junk##ab" + kA + "#" + make_frame("QN=9;CP=&&&&", "", "0000") + "\r\n##0003" + kB +
                               std::string("x\0y", 3) + kA + "##12";
    Recorder whole_r;
    FrameScanner whole(whole_r);
    whole.feed(stream.data(), stream.size());
    whole.flush();
    const auto kept = [](const std::vector<std::string>& seen) {
        std::vector<std::string> out;
        // Skipped runs are left out, because a cut can split one run into several reports. Their
        // total is compared through the skipped counter instead.
        for (const std::string& e : seen)
            if (e[0] == 'F' || e[0] == 'R') out.push_back(e);
        return out;
    };
    ASSERT_EQ(whole.counters().frames, 3u);
    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        Recorder r;
        FrameScanner s(r);
        for (std::size_t at = 0; at < stream.size();) {
            // Reads are 1 to 40 bytes long, the last one shortened to what is left.
            const std::size_t n = std::min<std::size_t>(1 + rng() % 40, stream.size() - at);
            s.feed(stream.data() + at, n);
            at += n;
        }
        s.flush();
        ASSERT_EQ(kept(r.seen), kept(whole_r.seen)) << "trial " << trial;
        ASSERT_EQ(s.counters().skipped, whole.counters().skipped) << "trial " << trial;
        ASSERT_EQ(moved_reasons(s.counters()), moved_reasons(whole.counters())) << "trial " << trial;
        ASSERT_EQ(s.counters().fed, stream.size());
    }
}

TEST(FrameScanner, FlushAndDiscard) {
    Recorder r;
    FrameScanner s(r);
    const std::string cut = kA.substr(0, 20);
    s.feed(cut.data(), cut.size());
    s.flush();
    EXPECT_EQ(r.seen, std::vector<std::string>{"unfinished:" + cut});
    EXPECT_TRUE(s.pending().empty());
    EXPECT_EQ(moved_reasons(s.counters()), "unfinished=1");
    // With nothing pending, a second flush must not count again.
    s.flush();
    EXPECT_EQ(moved_reasons(s.counters()), "unfinished=1");
    s.feed(cut.data(), cut.size());
    // discard drops the pending bytes without telling the sink, so seen keeps its single entry.
    s.discard();
    EXPECT_TRUE(s.pending().empty());
    EXPECT_EQ(r.seen.size(), 1u);
    // A null pointer or a zero length adds nothing to fed. Only the two feeds of cut count, 20
    // bytes each, which makes 40.
    s.feed(nullptr, 5);
    s.feed(kA.data(), 0);
    EXPECT_EQ(s.counters().fed, 2 * cut.size());
}

}  // namespace
