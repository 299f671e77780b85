/*
 * Checks how split_item_key cuts an item key into code and field at its first dash, and that
 * CodeTable::describe cuts the same keys the same way, so both can be used on one key without
 * disagreeing.
 */
#include "tools/common/ItemKey.h"

#include <string>

#include <gtest/gtest.h>

#include "tools/common/CodeTable.h"

namespace {

using vantrel::common::split_item_key;

TEST(ItemKey, SplitsAtTheFirstDash) {
    struct Case {
        const char* key;
        const char* code;
        const char* field;
        // Tells w01018- from w01018: both give the code w01018 and an empty field, but only the
        // first has a dash.
        bool has_field;
    };
    const Case cases[] = {
        {"w01018-Rtd", "w01018", "Rtd", true},
        {"SB1-RS", "SB1", "RS", true},
        {"a34013-ZsRtd", "a34013", "ZsRtd", true},
        {"i12001-Info", "i12001", "Info", true},
        {"w01018-Flag", "w01018", "Flag", true},
        {"i12001", "i12001", "", false},
        {"DataTime", "DataTime", "", false},
        {"", "", "", false},
        // Later dashes belong to the field: no code has one.
        {"a-b-Flag", "a", "b-Flag", true},
        {"-Rtd", "", "Rtd", true},
        {"w01018-", "w01018", "", true},
        {"-", "", "", true},
    };
    for (const Case& c : cases) {
        const auto k = split_item_key(c.key);
        EXPECT_EQ(k.code, c.code) << c.key;
        EXPECT_EQ(k.field, c.field) << c.key;
        EXPECT_EQ(k.has_field, c.has_field) << c.key;
    }
}

// The code table names a key's parts by the same rule.
TEST(ItemKey, CodeTableDescribesAKeyByTheSameSplit) {
    const auto& table = vantrel::common::CodeTable::builtin();
    // a-b-Flag is the key that would expose a split at the last dash, which gives a-b and Flag
    // instead of a and b-Flag.
    for (const char* key : {"w01018-Rtd", "SB1-RS", "a34013-ZsRtd", "i12001-Info", "i12001", "a-b-Flag"}) {
        const auto k = split_item_key(key);
        const auto n = table.describe(key);
        EXPECT_EQ(n.code, k.code) << key;
        EXPECT_EQ(n.suffix, k.field) << key;
    }
}

}  // namespace
