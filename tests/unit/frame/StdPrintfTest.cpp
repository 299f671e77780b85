/*
 * Pins stdprintf's results: printf formatting into a string, cut to one character less than the
 * buffer size in the template argument, with 127 characters as the default limit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "hj212/frame/StdPrintf.h"

namespace {

TEST(StdPrintf, FormatsShortTexts) {
    EXPECT_EQ(stdprintf("%d", 17), "17");
    EXPECT_EQ(stdprintf("%d", INT_MIN), "-2147483648");
    EXPECT_EQ(stdprintf("%d", INT_MAX), "2147483647");
    EXPECT_EQ(stdprintf("%04d", 21), "0021");
    EXPECT_EQ(stdprintf("%04X", 0xd701u), "D701");
    EXPECT_EQ(stdprintf("%s", ""), "");
}

TEST(StdPrintf, CutsAt127Characters) {
    const std::string s200(200, 'x');
    const std::string s127(127, 'y');
    EXPECT_EQ(stdprintf("%s", s200.c_str()), std::string(127, 'x'));
    EXPECT_EQ(stdprintf("%s", s127.c_str()), s127);
    // 128 characters are formatted, one too many, so the "!" is lost.
    EXPECT_EQ(stdprintf("%s!", s127.c_str()), s127);
    EXPECT_EQ(stdprintf("%150d", 5).size(), 127u);
}

TEST(StdPrintf, OtherBufferSizes) {
    EXPECT_EQ(stdprintf<8>("%d", 123456789), "1234567");
    // A buffer of one has room only for the terminating NUL.
    EXPECT_EQ(stdprintf<1>("%d", 5), "");
    EXPECT_EQ(stdprintf<256>("%s", std::string(200, 'x').c_str()), std::string(200, 'x'));
}

}  // namespace
