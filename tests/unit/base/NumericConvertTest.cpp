/*
 * Runs cstringToNumeric over one table of text and format pairs and checks the stored value, the
 * return code and which output bytes were touched. A shared helper walks the table; one test calls
 * it plainly and another repeats it while a comma is the decimal separator, so both runs must
 * agree on every row. The last test passes a null output pointer.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "hostbridge/NumericConvert.h"
#include "tests/support/CommaLocale.h"

namespace {

enum Kind { kInt32, kUInt32, kFloat, kDouble, kUntouched };

struct ConvertCase {
    const char* text;
    const char* format;
    Kind kind;
    double expected;  // exact for every value below
};

// A format that matches nothing ("%s", "", "%lld") must leave the output alone. For "%o", "-17"
// gives 15 because the sign is dropped and octal 17 is 8 + 7, while "8" gives 0 because it holds
// no octal digit.
const ConvertCase kCases[] = {
    {"42", "%d", kInt32, 42},
    {"-42", "%D", kInt32, -42},
    {" 17x", "%u", kInt32, 17},
    {"-7", "%u", kInt32, -7},
    {"--5", "%d", kInt32, 5},
    {"-", "%d", kInt32, 0},
    {"", "%ld", kInt32, 0},
    {"-2147483648", "%d", kInt32, -2147483648.0},
    {"2147483648", "%ld", kInt32, 2147483647.0},  // saturates, on every target
    {"-99999999999", "%d", kInt32, -2147483648.0},
    {"--2147483648", "%d", kInt32, 2147483647.0},
    {"-1f", "%X", kUInt32, 31},  // the sign is ignored
    {"ff", "%x", kUInt32, 255},
    {"0x10", "%x", kUInt32, 16},
    {"100000000", "%x", kUInt32, 4294967295.0},  // saturates, on every target
    {"--1", "%x", kUInt32, 4294967295.0},        // a second "-" wraps as strtoul does
    {"-17", "%o", kUInt32, 15},
    {"8", "%O", kUInt32, 0},
    {"-2.5", "%f", kFloat, -2.5},
    {"1e3", "%LF", kDouble, 1000},
    {"--0.25", "%lf", kDouble, 0.25},
    {"12.5", "%lf", kDouble, 12.5},
    {" -0.25", "%f", kFloat, -0.25},
    {"abc", "%lf", kDouble, 0},
    {"5", "%s", kUntouched, 0},
    {"5", "", kUntouched, 0},
    {"5", "%lld", kUntouched, 0},
};

void ExpectEveryCase() {
    for (const ConvertCase& c : kCases) {
        SCOPED_TRACE(std::string("'") + c.text + "' with '" + c.format + "'");
        unsigned char out[16];
        // The fill pattern makes a stray write visible: bytes past the converted value must still
        // read 0xA5 afterwards.
        std::memset(out, 0xA5, sizeof out);
        int result = cstringToNumeric(c.text, c.format, out);
        std::size_t width = 0;
        switch (c.kind) {
        case kInt32: {
            std::int32_t v;
            std::memcpy(&v, out, 4);
            EXPECT_EQ(static_cast<std::int64_t>(c.expected), v);
            width = 4;
            break;
        }
        case kUInt32: {
            std::uint32_t v;
            std::memcpy(&v, out, 4);
            // Compared in 64 bits because 4294967295 does not fit a signed 32-bit integer.
            EXPECT_EQ(static_cast<std::uint64_t>(c.expected), v);
            width = 4;
            break;
        }
        case kFloat: {
            float v;
            std::memcpy(&v, out, sizeof v);
            EXPECT_FLOAT_EQ(static_cast<float>(c.expected), v);
            width = sizeof v;
            break;
        }
        case kDouble: {
            double v;
            std::memcpy(&v, out, sizeof v);
            EXPECT_DOUBLE_EQ(c.expected, v);
            width = sizeof v;
            break;
        }
        case kUntouched:
            break;
        }
        EXPECT_EQ(c.kind == kUntouched ? 1 : 0, result);
        // For kUntouched the width is still 0, so all 16 bytes are checked; for a float the check
        // covers bytes 4 to 15.
        for (std::size_t i = width; i < sizeof out; ++i) EXPECT_EQ(0xA5, out[i]) << "byte " << i << " written";
    }
}

TEST(NumericConvertTest, ConvertsThroughTheMatchingRowWithItsWidth) { ExpectEveryCase(); }

// The same table while the host has a comma as its decimal separator, for
// the process or for the converting thread alone.
TEST(NumericConvertTest, TheHostsLocaleChangesNothing) {
    for (auto scope : {testsupport::CommaLocale::Scope::Process, testsupport::CommaLocale::Scope::Thread}) {
        SCOPED_TRACE(scope == testsupport::CommaLocale::Scope::Process ? "process" : "thread");
        testsupport::CommaLocale comma(scope);
        // Stops here if the comma locale could not be set up, as the table would then pass without
        // testing anything new.
        ASSERT_EQ("", comma.error());
        ExpectEveryCase();
    }
}

TEST(NumericConvertTest, WithoutAnOutputNothingIsStored) { EXPECT_EQ(1, cstringToNumeric("5", "%d", nullptr)); }

}  // namespace
