/*
 * Parses station lists given as text and checks the fields read or the error reported. A "[MN]"
 * line opens a station and the "key = value" lines after it fill that station in. A refusal
 * returns false and a message that starts with the file name and line number. The last test goes
 * through load_stations_file(), which takes a path in place of text.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/platform/monitor/StationsFile.h"

namespace {

using vantrel::platform::parse_stations_file;
using vantrel::platform::StationsFile;

TEST(StationsFile, ReadsStationsWithTheirFields) {
    // Mixes a byte order mark, one CRLF line end, both comment signs and a blank line; none of
    // them may leak into a value.
    const std::string text =
        "\xEF\xBB\xBF# two outlets\n"
        "[010000A8900016F000169DC0]\n"
        "name = 某污水处理厂总排口 ; the plant's name\n"
        "st = 32\r\n"
        "area = 东区\n"
        "pw = 123456\n"
        "rtd_interval = 30   # seconds\n"
        "min_interval = 5\n"
        "\n"
        "[88888880000002]\n"
        "name = A;B#1 # a comment\n";
    StationsFile file;
    std::string error;
    ASSERT_TRUE(parse_stations_file(text, "s.ini", file, error)) << error;
    ASSERT_EQ(file.stations.size(), 2u);
    const auto& a = file.stations[0];
    EXPECT_EQ(a.mn, "010000A8900016F000169DC0");
    EXPECT_EQ(a.name, "某污水处理厂总排口");
    EXPECT_EQ(a.st, "32");
    EXPECT_EQ(a.area, "东区");
    EXPECT_EQ(a.pw, "123456");
    EXPECT_EQ(a.rtd_interval_s, 30);
    EXPECT_EQ(a.min_interval_min, 5);
    EXPECT_EQ(a.line, 2);
    // A ';' or '#' not after a blank belongs to the value.
    EXPECT_EQ(file.stations[1].name, "A;B#1");
    // An interval not given stays unset instead of becoming 0, so callers can tell the two apart.
    EXPECT_FALSE(file.stations[1].rtd_interval_s);
    // find() returns the address of the element in the vector, not a copy, so the pointer lasts
    // only while that vector is left unchanged.
    EXPECT_EQ(file.find("88888880000002"), &file.stations[1]);
    EXPECT_EQ(file.find("nope"), nullptr);
}

TEST(StationsFile, RefusesWithFileAndLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The expected text need only occur somewhere in the message. Several rows sit just past a
    // bound: 25 characters for an MN, 29 and 3601 seconds. 0x40 and +60 would be in range as
    // numbers (64 and 60) and are refused for their notation alone.
    const Case cases[] = {
        {"name = x\n", "s.ini:1: \"name\" before the first \"[MN]\""},
        {"[A1]\n[A1]\n", "s.ini:2: station A1 is given twice"},
        {"[A1\n", "s.ini:1: a station's line is \"[MN]\""},
        {"[]\n", "s.ini:1: \"\" is no MN (1 to 24 letters and digits)"},
        {"[0123456789012345678901234]\n", "is no MN"},
        {"[A-1]\n", "is no MN"},
        {"[A1]\nst = 3\n", "s.ini:2: st is two digits"},
        {"[A1]\nst = 3x\n", "st is two digits"},
        {"[A1]\npw = 1234567\n", "pw is 1 to 6 characters"},
        {"[A1]\npw = 12;4\n", "pw is 1 to 6 characters"},
        {"[A1]\nrtd_interval = 29\n", "rtd_interval is whole seconds from 30 to 3600"},
        {"[A1]\nrtd_interval = 3601\n", "rtd_interval is whole seconds"},
        {"[A1]\nrtd_interval = 0x40\n", "rtd_interval is whole seconds"},
        {"[A1]\nrtd_interval = +60\n", "rtd_interval is whole seconds"},
        {"[A1]\nmin_interval = 7\n", "min_interval is 1, 2, 3, 4, 5, 6, 10, 12, 15, 20 or 30"},
        {"[A1]\nmin_interval = 60\n", "min_interval is 1, 2"},
        {"[A1]\nst = 32\nst = 31\n", "s.ini:3: \"st\" is given twice for this station"},
        {"[A1]\ncolour = red\n", "s.ini:2: unknown key \"colour\""},
        {"[A1]\njust text\n", "s.ini:2: expected \"key = value\" or \"[MN]\""},
        {"[A1]\nname = a\tb\x01\n", "name must be one line"},
        {"[A1]\n\0\n", "s.ini:2: a NUL byte"},
    };
    // The length count stops at the first NUL, giving 5 for the last row, so 2 is added there to
    // take in the NUL and the newline after it.
    for (const auto& c : cases) {
        StationsFile file;
        std::string error;
        // Sized: one case carries a NUL.
        const std::string text(c.text, std::char_traits<char>::length(c.text) +
                                           (std::string(c.error).find("NUL") != std::string::npos ? 2 : 0));
        EXPECT_FALSE(parse_stations_file(text, "s.ini", file, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(StationsFile, LoadRefusesWhatIsNoRegularFile) {
    StationsFile file;
    std::string error;
    // /dev/zero opens normally and never ends, so a loader that simply read to the end of the file
    // would not return.
    EXPECT_FALSE(vantrel::platform::load_stations_file("/dev/zero", file, error));
    EXPECT_NE(error.find("/dev/zero"), std::string::npos) << error;
}

}  // namespace
