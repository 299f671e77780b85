/*
 * Checks the command text that ChannelWriteText builds from a channel, a type and a pointer to the
 * value. The channel is printed one higher than given, a double gets six decimals, and the types
 * 9, 0 and -2 give an empty text.
 */
#include "driver/device/ChannelWriteText.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ChannelWriteText, OneFormatPerType) {
    int minus_seven = -7;
    int int_min = INT_MIN;
    double one_and_half = 1.5;
    double big = 1e20;
    const char abc[] = "abc";
    const char empty[] = "";
    struct Case {
        int channel;
        DATATYPE type;
        const void* value;
        const char* text;
    };
    // Channel INT_MAX must print as 2147483648, so the plus one needs a type wider than 32 bits.
    const Case cases[] = {
        {0, DT_DOUBLE, &one_and_half, "TAVO_WRITE(1=1.500000)"},
        {4, DT_INT, &minus_seven, "TAVO_WRITE(5=-7)"},
        {2, DT_STRING, abc, "TAVO_WRITE(3=abc)"},
        {0, DT_STRING, empty, "TAVO_WRITE(1=)"},
        {0, DT_INT, &int_min, "TAVO_WRITE(1=-2147483648)"},
        {9, DT_DOUBLE, &big, "TAVO_WRITE(10=100000000000000000000.000000)"},
        {INT_MAX, DT_INT, &minus_seven, "TAVO_WRITE(2147483648=-7)"},
        {0, 9, &minus_seven, ""},
        {0, 0, &minus_seven, ""},
        {0, -2, &minus_seven, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(std::string(c.text), std::string(vantrel::ChannelWriteText(c.channel, c.type, c.value)));
    }
}

}  // namespace
