#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/FrameMaker.h"
#include "tools/platform/dialogue/FrameCutter.h"

namespace {

using vantrel::platform::FrameCutter;
using vantrel::platform::Piece;
using vantrel::testsupport::valid_frame;

// Pieces as "F:<bytes>" for candidates and "G:<bytes>" for garbage; garbage
// is reported read by read, so adjacent garbage pieces are joined.
std::vector<std::string> cut(const std::vector<std::string>& reads, FrameCutter& cutter) {
    std::vector<Piece> pieces;
    for (const auto& r : reads) cutter.feed(r.data(), r.size(), pieces);
    std::vector<std::string> out;
    for (const auto& p : pieces) {
        if (p.kind == Piece::Kind::Garbage && !out.empty() && out.back().compare(0, 2, "G:") == 0)
            out.back() += p.bytes;
        else out.push_back((p.kind == Piece::Kind::Candidate ? "F:" : "G:") + p.bytes);
    }
    return out;
}

std::vector<std::string> cut(const std::vector<std::string>& reads) {
    FrameCutter cutter;
    return cut(reads, cutter);
}

const std::string kA = valid_frame("QN=1;ST=32;CN=2011;CP=&&a=1&&");
const std::string kB = valid_frame("QN=2;ST=32;CN=2011;CP=&&b=2&&");

TEST(FrameCutter, CutsFramesGarbageAndBrokenCandidates) {
    struct Row {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> pieces;
    } rows[] = {
        {"two frames in one read", {kA + kB}, {"F:" + kA, "F:" + kB}},
        {"garbage before a frame", {"xyz" + kA}, {"G:xyz", "F:" + kA}},
        {"no header at all", {"hello\r\n"}, {"G:hello\r\n"}},
        {"header split over reads", {"#", kA.substr(1)}, {"F:" + kA}},
        {"stray header before a frame", {"##ab" + kA}, {"G:##ab", "F:" + kA}},
        {"third # before a frame", {"#" + kA}, {"G:#", "F:" + kA}},
        {"broken candidate", {"##0003abcD702\r\n" + kA}, {"F:##0003abcD702\r\n", "F:" + kA}},
        {"unterminated frame waits", {kA.substr(0, kA.size() - 1)}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(cut(r.reads), r.pieces);
    }
}

TEST(FrameCutter, FrameSplitAtEveryPositionComesOutWhole) {
    const std::string stream = "junk" + kA + kB;
    for (std::size_t at = 1; at < stream.size(); ++at) {
        SCOPED_TRACE(at);
        FrameCutter cutter;
        const std::vector<std::string> expected = {"G:junk", "F:" + kA, "F:" + kB};
        EXPECT_EQ(cut({stream.substr(0, at), stream.substr(at)}, cutter), expected);
        EXPECT_EQ(cutter.pending(), 0u);
    }
}

// A candidate can wait for the longest valid frame, not longer; a header
// inside the abandoned bytes is looked at again.
TEST(FrameCutter, GivesUpAnUnterminatedCandidatePastTheLongestFrame) {
    FrameCutter cutter;
    const std::string head = "##" + std::string(FrameCutter::kMaxFrame - 2, 'x');
    EXPECT_TRUE(cut({head}, cutter).empty());
    EXPECT_EQ(cutter.pending(), FrameCutter::kMaxFrame);
    EXPECT_EQ(cut({"y"}, cutter), std::vector<std::string>{"G:" + head + "y"});
    EXPECT_EQ(cutter.pending(), 0u);

    const std::string inner = "##" + std::string(100, 'x') + kA.substr(0, 20);
    const std::string padded = "##" + std::string(FrameCutter::kMaxFrame - inner.size(), 'x') + inner;
    EXPECT_TRUE(cut({padded.substr(0, 9000)}, cutter).empty());
    EXPECT_EQ(cut({padded.substr(9000)}, cutter),
              std::vector<std::string>{"G:" + padded.substr(0, padded.size() - inner.size())});
    EXPECT_EQ(cutter.pending(), inner.size());
}

TEST(FrameCutter, LongestValidFrameIsTaken) {
    const std::string longest = valid_frame(std::string(9999, 'z'));
    ASSERT_EQ(longest.size(), FrameCutter::kMaxFrame);
    EXPECT_EQ(cut({longest.substr(0, 5000), longest.substr(5000)}), std::vector<std::string>{"F:" + longest});
}

// Whatever arrives, every byte is in exactly one piece or still pending, and
// the buffer stays bounded.
TEST(FrameCutter, AccountsForEveryByteOfHostileInput) {
    std::string stream;
    unsigned state = 12345;
    const char alphabet[] = {'#', '#', '\r', '\n', '0', '1', 'A', ';', '\0'};
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        stream += alphabet[(state >> 16) % sizeof alphabet];
        if (i % 5000 == 0) stream += kA;
    }
    FrameCutter cutter;
    std::vector<Piece> pieces;
    std::size_t max_pending = 0;
    for (std::size_t at = 0; at < stream.size(); at += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, stream.size() - at);
        cutter.feed(stream.data() + at, n, pieces);
        max_pending = std::max(max_pending, cutter.pending());
    }
    std::string joined;
    std::size_t frames_a = 0;
    for (const auto& p : pieces) {
        joined += p.bytes;
        if (p.kind == Piece::Kind::Candidate && p.bytes == kA) ++frames_a;
    }
    EXPECT_EQ(joined.size() + cutter.pending(), stream.size());
    EXPECT_EQ(joined, stream.substr(0, joined.size()));
    EXPECT_LE(max_pending, FrameCutter::kMaxFrame + 4096);
    EXPECT_GT(frames_a, 0u);
}

// A flood of "#" (each byte could start a header) comes out as one piece
// per read, not one per byte, and what still waits is handed out at the end.
TEST(FrameCutter, RunOfHeaderBytesIsOnePiecePerRead) {
    FrameCutter cutter;
    std::vector<Piece> pieces;
    const std::string hashes(4096, '#');
    std::size_t total = 0;
    for (int read = 0; read < 8; ++read) {
        const std::size_t before = pieces.size();
        cutter.feed(hashes.data(), hashes.size(), pieces);
        EXPECT_LE(pieces.size() - before, 1u);
    }
    for (const auto& p : pieces) {
        EXPECT_EQ(p.kind, Piece::Kind::Garbage);
        total += p.bytes.size();
    }
    EXPECT_EQ(total + cutter.pending(), 8 * hashes.size());
    const std::size_t waiting = cutter.pending();
    EXPECT_GT(waiting, 0u);
    std::vector<Piece> rest;
    cutter.flush(rest);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].bytes, std::string(waiting, '#'));
    EXPECT_EQ(cutter.pending(), 0u);
}

}  // namespace

namespace {

// An encrypted frame as HJ 212-2025 sends it: the length field and CRC of
// the plaintext, the CP content replaced by as many cipher bytes, which
// may hold CR LF, "##" and NUL.
std::string encrypted_like(const std::string& cipher_content) {
    const std::string plain =
        valid_frame("QN=3;ST=32;CN=2011;Flag=9;CP=&&" + std::string(cipher_content.size(), 'x') + "&&");
    const std::size_t at = plain.find("CP=&&") + 5;
    return plain.substr(0, at) + cipher_content + plain.substr(at + cipher_content.size());
}

TEST(FrameCutter, CutsAFrameByItsLengthWhenItsCipherHoldsALineEnd) {
    const std::string enc = encrypted_like(std::string("\x91\r\n##\x00\x7f", 7) + std::string(25, '\xE4'));
    const std::string wrong_length = "##0200QN=4;ST=32;CN=2011;CP=&&a=1&&ABCD\r\n";
    const std::string cp_line_end = "##0300QN=5;ST=32;CN=2011;CP=&&a=\r\n";
    struct Row {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> pieces;
    } rows[] = {
        {"whole in one read", {enc + kA}, {"F:" + enc, "F:" + kA}},
        {"read up to its inner line end first",
         {enc.substr(0, enc.find("\r\n") + 2), enc.substr(enc.find("\r\n") + 2) + kA},
         {"F:" + enc, "F:" + kA}},
        {"split at every third byte", {}, {}},
        {"a plain frame with a wrong length field is judged at its line end",
         {wrong_length + kA},
         {"F:" + wrong_length, "F:" + kA}},
        {"a line end inside CP with a valid frame behind it gives way",
         {cp_line_end + kA},
         {"F:" + cp_line_end, "F:" + kA}},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.reads.empty()) {
            for (std::size_t i = 0; i < enc.size(); i += 3) r.reads.push_back(enc.substr(i, 3));
            r.pieces = {"F:" + enc};
        }
        FrameCutter cutter;
        cutter.cut_by_length(true);
        EXPECT_EQ(cut(r.reads, cutter), r.pieces);
    }
    // Without it, the line end ends the candidate, as the 2017 rules have it.
    EXPECT_EQ(cut({enc})[0], "F:" + enc.substr(0, enc.find("\r\n") + 2));
    // A line end inside CP waits for the rest of the declared length, no more.
    FrameCutter waiting;
    waiting.cut_by_length(true);
    EXPECT_TRUE(cut({cp_line_end}, waiting).empty());
    EXPECT_EQ(waiting.pending(), cp_line_end.size());
}

}  // namespace
