/*
 * Decodes data segments with decode_segment and compares the parts of the result: the fields
 * outside CP, the items inside it, whether CP was there and whether its closing && was found.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/common/SegmentDecoder.h"

namespace {

using vantrel::common::decode_segment;
using vantrel::common::Items;

// A piece splits at its first =, so k=v=w gives k and v=w. A piece without = becomes a name with
// an empty value, and the empty pieces of a trailing ;; are dropped.
TEST(SegmentDecoder, ReadsFieldsAndCpItems) {
    struct Row {
        const char* name;
        std::string segment;
        Items fields;
        Items cp;
        // Needed beside cp, since CP=&&&& is present yet has no items.
        bool has_cp;
        // False for a CP that runs to the end of the segment, whose items are still returned, and
        // also when there is no CP.
        bool terminated;
    } rows[] = {
        {"annex example",
         "QN=20160801085857223;ST=32;CN=1062;PW=100000;MN=010000A8900016F000169DC0;Flag=5;CP=&&RtdInterval=30&&",
         {{"QN", "20160801085857223"},
          {"ST", "32"},
          {"CN", "1062"},
          {"PW", "100000"},
          {"MN", "010000A8900016F000169DC0"},
          {"Flag", "5"}},
         {{"RtdInterval", "30"}},
         true,
         true},
        {"items split at ; and ,",
         "ST=32;CP=&&DataTime=20160824003817;011-Rtd=231.0,011-Flag=N;B01-Rtd=36.91&&",
         {{"ST", "32"}},
         {{"DataTime", "20160824003817"}, {"011-Rtd", "231.0"}, {"011-Flag", "N"}, {"B01-Rtd", "36.91"}},
         true,
         true},
        {"field after CP",
         "QN=1;CP=&&SystemTime=1;PolId=w01018&&;Flag=0",
         {{"QN", "1"}, {"Flag", "0"}},
         {{"SystemTime", "1"}, {"PolId", "w01018"}},
         true,
         true},
        {"empty CP", "ST=32;CN=2011;CP=&&&&", {{"ST", "32"}, {"CN", "2011"}}, {}, true, true},
        {"unterminated CP", "ST=32;CP=&&a=1;b", {{"ST", "32"}}, {{"a", "1"}, {"b", ""}}, true, false},
        {"no CP, value with =", "abc;k=v=w;;", {{"abc", ""}, {"k", "v=w"}}, {}, false, false},
        {"CP= inside a value is not the CP field", "X=CP=&&1&&", {{"X", "CP=&&1&&"}}, {}, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto d = decode_segment(r.segment);
        EXPECT_EQ(d.fields, r.fields);
        EXPECT_EQ(d.cp, r.cp);
        EXPECT_EQ(d.has_cp, r.has_cp);
        EXPECT_EQ(d.cp_terminated, r.terminated);
    }
}

}  // namespace
