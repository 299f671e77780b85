/*
 * Checks cstringToNumeric, which picks a conversion by its format text and stores the number
 * through an untyped pointer. One table gives the text, the format and the type expected in the
 * output; a shared loop checks the value, the return code and that no byte past that type's width
 * is written. The loop runs under the usual locale and again under a comma locale.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "hostbridge/NumericConvert.h"
#include "tests/support/CommaLocale.h"

namespace {

// Names the type the output must hold, and so how many bytes may change. Untouched expects a
// return of 1 and no byte written.
enum Kind { Int32, UInt32, Float, Double, Untouched };

struct ConvertCase {
    const char* text;
    const char* format;
    Kind kind;
    double expected;  // exact for every value below
};

// Signed and floating rows take off one leading minus, convert the rest and negate: "--5" leaves
// -5 and gives 5. Hex and octal rows drop that minus instead, so "-17" in octal is 15. Text
// without a usable digit, such as "8" in octal, stores 0 and still counts as converted.
const ConvertCase kCases[] = {
    {"42", "%d", Int32, 42},
    {"-42", "%D", Int32, -42},
    {" 17x", "%u", Int32, 17},
    {"-7", "%u", Int32, -7},
    {"--5", "%d", Int32, 5},
    {"-", "%d", Int32, 0},
    {"", "%ld", Int32, 0},
    {"-2147483648", "%d", Int32, -2147483648.0},
    {"2147483648", "%ld", Int32, 2147483647.0},  // saturates, on every target
    {"-99999999999", "%d", Int32, -2147483648.0},
    {"--2147483648", "%d", Int32, 2147483647.0},
    {"-1f", "%X", UInt32, 31},  // the sign is ignored
    {"ff", "%x", UInt32, 255},
    {"0x10", "%x", UInt32, 16},
    {"100000000", "%x", UInt32, 4294967295.0},  // saturates, on every target
    {"--1", "%x", UInt32, 4294967295.0},        // a second "-" wraps as strtoul does
    {"-17", "%o", UInt32, 15},
    {"8", "%O", UInt32, 0},
    {"-2.5", "%f", Float, -2.5},
    {"1e3", "%LF", Double, 1000},
    {"--0.25", "%lf", Double, 0.25},
    {"12.5", "%lf", Double, 12.5},
    {" -0.25", "%f", Float, -0.25},
    {"abc", "%lf", Double, 0},
    {"5", "%s", Untouched, 0},
    {"5", "", Untouched, 0},
    {"5", "%lld", Untouched, 0},
};

void expect_every_case() {
    for (const ConvertCase& c : kCases) {
        SCOPED_TRACE(std::string("'") + c.text + "' with '" + c.format + "'");
        unsigned char out[16];
        // A byte that is still 0xA5 afterwards was not written. With Untouched the width stays 0,
        // so all 16 bytes are checked.
        std::memset(out, 0xA5, sizeof out);
        int result = cstringToNumeric(c.text, c.format, out);
        std::size_t width = 0;
        switch (c.kind) {
        case Int32: {
            std::int32_t v;
            // Copied out because a byte array need not be aligned for the wider type.
            std::memcpy(&v, out, 4);
            EXPECT_EQ(static_cast<std::int64_t>(c.expected), v);
            width = 4;
            break;
        }
        case UInt32: {
            std::uint32_t v;
            std::memcpy(&v, out, 4);
            EXPECT_EQ(static_cast<std::uint64_t>(c.expected), v);
            width = 4;
            break;
        }
        case Float: {
            float v;
            std::memcpy(&v, out, sizeof v);
            EXPECT_FLOAT_EQ(static_cast<float>(c.expected), v);
            width = sizeof v;
            break;
        }
        case Double: {
            double v;
            std::memcpy(&v, out, sizeof v);
            EXPECT_DOUBLE_EQ(c.expected, v);
            width = sizeof v;
            break;
        }
        case Untouched:
            break;
        }
        EXPECT_EQ(c.kind == Untouched ? 1 : 0, result);
        for (std::size_t i = width; i < sizeof out; ++i) EXPECT_EQ(0xA5, out[i]) << "byte " << i << " written";
    }
}

TEST(NumericConvertTest, ConvertsThroughTheMatchingRowWithItsWidth) { expect_every_case(); }

// The same table while the host has a comma as its decimal separator, for
// the process or for the converting thread alone.
TEST(NumericConvertTest, TheHostsLocaleChangesNothing) {
    for (auto scope :
         {vantrel::testsupport::CommaLocale::Scope::Process, vantrel::testsupport::CommaLocale::Scope::Thread}) {
        SCOPED_TRACE(scope == vantrel::testsupport::CommaLocale::Scope::Process ? "process" : "thread");
        vantrel::testsupport::CommaLocale comma(scope);
        // Without this stop the table could pass under the ordinary decimal point and prove
        // nothing. With a comma in force, a plain strtod would read "12.5" as 12.
        ASSERT_EQ("", comma.error());
        expect_every_case();
    }
}

TEST(NumericConvertTest, WithoutAnOutputNothingIsStored) { EXPECT_EQ(1, cstringToNumeric("5", "%d", nullptr)); }

}  // namespace
