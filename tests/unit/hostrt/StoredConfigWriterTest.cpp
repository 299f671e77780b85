/*
 * Compares write_stored_config byte for byte with hand-written layouts: an optional 16-bit version
 * word, a counted list of time parameters, then a counted list of rows. Integers are
 * little-endian, so 20000 (0x4E20) is stored as 0x20, 0x4E.
 */
#include "tools/hostrt/StoredConfigWriter.h"

#include <gtest/gtest.h>

namespace vantrel::host {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(StoredConfigWriter, WritesTheLayoutTheDriverReads) {
    struct Case {
        const char* name;
        StoredConfig config;
        Bytes expected;
    };
    // Ints and texts are both indexed by property number, so each property fills a slot in just
    // one of them; the rest stay at their defaults.
    ConfigRow row;
    row.ints[0] = 1;
    row.ints[1] = 32;
    row.texts[2] = "abc";
    row.texts[3] = "\xE6\xB0\xA8";  // one Chinese character: 3 bytes, length is in bytes
    row.ints[4] = 2;
    row.ints[5] = -1;
    // Four different bytes make a wrong byte order visible: they must come out as 4, 3, 2, 1.
    row.ints[6] = 0x01020304;
    const Case cases[] = {
        {"no version word", {std::nullopt, {5, 9}, {}}, {2, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}},
        {"version word first",
         {std::uint16_t{20000}, {5, 9}, {}},
         {0x20, 0x4E, 2, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}},
        {"negative time parameter in two's complement",
         {std::nullopt, {-1}, {}},
         {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"one row: int32 per integer, length + bytes per text",
         {std::nullopt, {7}, {row}},
         {1, 0,   0,   0,   7, 0, 0, 0, 1,    0,    0,    0, 1, 0, 0, 0,    32,   0,    0,    0, 3, 0, 0,
          0, 'a', 'b', 'c', 3, 0, 0, 0, 0xE6, 0xB0, 0xA8, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}},
        {"empty texts take only their length",
         {std::nullopt, {}, {ConfigRow{}}},
         {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty row gives 36 bytes: two 4-byte counts and seven 4-byte properties.
        EXPECT_EQ(write_stored_config(c.config), c.expected);
    }
}

TEST(StoredConfigWriter, TextPropertiesAreFactorCodeAndName) {
    for (int p = 0; p < 7; ++p) EXPECT_EQ(is_text_property(p), p == 2 || p == 3) << p;
}

}  // namespace
}  // namespace vantrel::host
