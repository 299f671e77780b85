/*
 * Compares crc16 and its text form do_crc_check with the reference functions from the test support
 * code. Worked examples pin known values, then all single bytes and random strings of up to 9999
 * bytes are run through both. Further cases cover bytes above 0x7F and the four-digit text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "hj212/frame/Crc.h"
#include "tests/support/FrameMaker.h"

namespace {

using vantrel::testsupport::reference_crc;

// The size is passed along, so NUL bytes count as data.
std::uint16_t fast(const std::string& s) {
    return HJ::crc16(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

TEST(Crc, WorkedExamples) {
    const struct {
        const char* segment;
        const char* crc;
    } rows[] = {
        {"", "FFFF"},
        {"abc", "D701"},
        {"ST=32;CN=2011;CP=&&&&", "3480"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.segment);
        EXPECT_EQ(HJ::do_crc_check(row.segment), row.crc);
    }
}

TEST(Crc, EqualsLiteralAlgorithmOnEverySingleByte) {
    for (int b = 0; b < 256; ++b) {
        const std::string s(1, static_cast<char>(b));
        ASSERT_EQ(fast(s), reference_crc(s)) << "byte " << b;
    }
}

TEST(Crc, EqualsLiteralAlgorithmOnRandomInputs) {
    std::mt19937 rng(212);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 40; ++round) {
        // Length 0 is included: with no input, both sides must give the bare start value.
        for (std::size_t len = 0; len <= 64; ++len) {
            std::string s(len, '\0');
            for (char& c : s) c = static_cast<char>(byte(rng));
            ASSERT_EQ(fast(s), reference_crc(s)) << "length " << len << " round " << round;
        }
    }
    for (std::size_t len : {127u, 1000u, 4093u, 9999u}) {
        std::string s(len, '\0');
        for (char& c : s) c = static_cast<char>(byte(rng));
        ASSERT_EQ(fast(s), reference_crc(s)) << "length " << len;
    }
}

TEST(Crc, HighBytesEnterUnsigned) {
    // Sign extension of 0x80..0xFF would flip the upper register bits.
    const std::string high("\x80\xff\xfe\x9a", 4);
    // Where char is signed, these bytes are negative and would be sign-extended if used without
    // the cast to unsigned char.
    EXPECT_EQ(fast(high), reference_crc(high));
    EXPECT_EQ(HJ::do_crc_check(high), vantrel::testsupport::reference_crc_text(high));
}

TEST(Crc, TextIsFourUpperCaseDigits) {
    // Small values keep their leading zeros; letters are upper case.
    std::mt19937 rng(7);
    int seen_leading_zero = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string s = std::to_string(rng());
        const std::string text = HJ::do_crc_check(s);
        ASSERT_EQ(text, vantrel::testsupport::reference_crc_text(s));
        ASSERT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
        // About one CRC in sixteen starts with 0, so 2000 tries make the check after the loop
        // meaningful.
        if (text[0] == '0') ++seen_leading_zero;
    }
    EXPECT_GT(seen_leading_zero, 0);
}

}  // namespace
