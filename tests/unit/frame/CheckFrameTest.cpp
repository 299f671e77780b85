/*
 * Tests building and checking of frames made of "##", a four-character length, the segment, four
 * hex CRC digits and CR LF. check_frame accepts a frame only if the length field, read as strtol
 * reads it, equals the real segment length, the CRC matches, and the segment is neither empty nor
 * holds a NUL. make_frame supplies frames in which the length, the CRC or the line end is
 * replaced.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

#include "hj212/frame/Frame.h"
#include "tests/support/FrameMaker.h"

namespace {

using vantrel::testsupport::make_frame;

// Passes the size along, so a frame with a NUL inside is checked whole.
bool check(const std::string& f) { return HJ::check_frame(f.data(), f.size()); }

const std::string kSeg21 = "ST=32;CN=2011;CP=&&&&";  // 21 bytes, CRC 3480

TEST(BuildFrame, WorkedExamples) {
    EXPECT_EQ(HJ::build_frame(""), "##0000FFFF\r\n");
    EXPECT_EQ(HJ::build_frame("abc"), "##0003abcD701\r\n");
    EXPECT_EQ(HJ::build_frame(kSeg21), "##0021ST=32;CN=2011;CP=&&&&3480\r\n");
}

TEST(BuildFrame, LongSegmentGetsWideLengthField) {
    const std::string seg(10000, 'a');
    const std::string f = HJ::build_frame(seg);
    EXPECT_EQ(f.substr(0, 7), "##10000");
    // 10000 takes five digits, so 13 bytes surround the segment instead of 12. Read as four
    // characters the length says 1000, which does not fit.
    EXPECT_EQ(f.size(), seg.size() + 13);
    EXPECT_FALSE(check(f));
}

TEST(BuildFrame, RoundTripsThroughCheck) {
    // 9999 is the longest segment a four-digit length can state.
    for (std::size_t n : {1u, 2u, 99u, 1000u, 9999u}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(check(HJ::build_frame(std::string(n, 'z'))));
    }
}

// Each row carries one fault; length and CRC are otherwise repaired.
struct Row {
    const char* name;
    std::string frame;
    bool accept;
};

TEST(CheckFrame, Table) {
    // The explicit 14 keeps the bytes behind the NUL; without it the string would end after 6.
    const std::string nul_segment("ST=32;\0CN=2011", 14);
    // Length fields follow strtol: "21ab" and "+021" both read as 21, while "0x15" stops at the x
    // and reads as 0. The CRC covers the segment alone, so one taken over "0003abc" fails.
    const Row rows[] = {
        {"valid", make_frame(kSeg21), true},
        {"one-byte segment", make_frame("x"), true},
        {"12-byte frame, empty segment", "##0000FFFF\r\n", false},
        {"length field with leading blank", make_frame(kSeg21, " 021"), true},
        {"length field with tab", make_frame(kSeg21, "\t021"), true},
        {"length field with plus sign", make_frame(kSeg21, "+021"), true},
        {"length field blanks then digits", make_frame(kSeg21, "  21"), true},
        {"length field digits then letters", make_frame(kSeg21, "21ab"), true},
        {"length field hex reads as 0", make_frame(kSeg21, "0x15"), false},
        {"length field negative", make_frame(kSeg21, "-021"), false},
        {"length field two signs", make_frame(kSeg21, "+-21"), false},
        {"length field no digits", make_frame(kSeg21, "abcd"), false},
        {"length one short", make_frame(kSeg21, "0020"), false},
        {"length one long", make_frame(kSeg21, "0022"), false},
        {"CRC lower case", make_frame("abc", "", "d701"), true},
        {"CRC mixed case", make_frame("seg3", "", "8bC1"), true},
        {"CRC lower case, wrong value", make_frame("seg3", "", "8bc2"), false},
        {"CRC wrong", make_frame("abc", "", "D702"), false},
        {"CRC not hex", make_frame("abc", "", "D70G"), false},
        {"CRC with sign", make_frame("abc", "", "+701"), false},
        {"CRC of the wrong span", make_frame("abc", "", vantrel::testsupport::reference_crc_text("0003abc")), false},
        {"NUL in segment", make_frame(nul_segment), false},
        {"line end LF only", make_frame("abc", "", "", "\n\n"), false},
        {"line end CR only", make_frame("abc", "", "", "\r\r"), false},
        {"second header byte wrong", "#%" + make_frame("abc").substr(2), false},
        {"no header", "%%" + make_frame("abc").substr(2), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(check(row.frame), row.accept) << row.frame;
    }
}

TEST(CheckFrame, HighBytesInSegment) {
    const std::string seg("CP=&&\xb2\xe2\xca\xd4&&", 11);
    EXPECT_TRUE(check(make_frame(seg)));
}

TEST(CheckFrame, LengthFieldReadsAsStrtolDoes) {
    // Random four-character fields over the characters that matter to strtol;
    // the frame is accepted exactly when its segment has strtol's value.
    const std::string alphabet = " \t\n\v\f\r+-0123456789ax#";
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(12);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    int accepted = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string field(4, ' ');
        for (char& c : field) c = alphabet[pick(rng)];
        const long m = std::strtol(field.c_str(), nullptr, 10);
        SCOPED_TRACE("field [" + field + "] strtol " + std::to_string(m));
        // Lengths just below and above strtol's value show that only an exact match passes. A
        // field " 7ab" gives m = 7, so segments of 6 and 8 bytes must fail.
        for (long n : {m - 1, m, m + 1}) {
            if (n < 0 || n > 9999) continue;
            // A segment without "\r\n" and NUL, n bytes long.
            const std::string f = make_frame(std::string(static_cast<std::size_t>(n), 'q'), field);
            // With m = 0 the lengths can agree, but an empty segment is still refused.
            const bool expected = n == m && m >= 1;
            ASSERT_EQ(check(f), expected) << "segment of " << n;
            accepted += expected;
        }
    }
    // Makes sure the random fields held enough valid ones for the comparison to mean something.
    EXPECT_GT(accepted, 100);
}

TEST(CheckFrame, DisagreeingLengthRejectedEvenWithGoodCrc) {
    // Length field says 3, real segment is 21, CRC over the real segment.
    EXPECT_FALSE(check(make_frame(kSeg21, "0003")));
    // Length field says 3 and the CRC field sits where 3 says, but the
    // candidate is longer.
    EXPECT_FALSE(check("##0003abcD701xx\r\n"));
}

TEST(CheckFrame, NullAndShortInputs) {
    EXPECT_FALSE(HJ::check_frame(nullptr, 20));
    const std::string f = make_frame("abc");
    // The whole frame has 15 bytes. A prefix of exactly kFrameOverhead bytes must fail too, since
    // a frame needs at least one segment byte.
    for (std::size_t n = 0; n <= HJ::kFrameOverhead; ++n) EXPECT_FALSE(HJ::check_frame(f.data(), n)) << n;
}

}  // namespace
