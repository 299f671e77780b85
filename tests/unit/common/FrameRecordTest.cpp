/*
 * Checks the record made from one frame's bytes: verdict, header fields, parts of the Flag, items
 * with their numbers and units, and the data time. make_frame_record either judges the bytes
 * itself or takes a check that was already made. When the length is wrong there is no segment, so
 * the fields stay empty while bytes, verdict and reason remain. The last test builds the same
 * frame event from a record and straight from the bytes, and the two must agree.
 */
#include "tools/common/FrameRecord.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/FrameMaker.h"
#include "tools/common/EventText.h"

namespace {

using vantrel::common::CodeTable;
using vantrel::common::Encryption;
using vantrel::common::FrameRecord;
using vantrel::common::make_frame_record;
using vantrel::common::TimePoint;
using vantrel::common::Verdict;
using vantrel::testsupport::make_frame;
using vantrel::testsupport::valid_frame;

// Stops before Flag so that each row can add its own Flag and CP. The packet row writes its header
// out in full because its CN is 2051.
const std::string kHead = "QN=20260902083001000;ST=32;CN=2011;PW=123456;MN=010000A8900016F000169DC0;";

// The key splits at its hyphen: w01018-Rtd gives code w01018 and field Rtd, while DataTime has no
// hyphen, so the whole key is the code and field is empty. number stays unset unless the whole
// value reads as one: 12abc gives none, not 12.
struct WantItem {
    std::string key, code, field, value;
    std::optional<double> number;
    std::string unit;
};

// QN, ST, CN, PW, MN.
struct Header {
    std::string qn, st, cn, pw, mn;
};
// What a frame without a segment leaves: every header field empty.
const Header kNoHeader{};
// Repeats the values of kHead, so the two must be changed together. The braces fill Header by
// position, in the order qn, st, cn, pw, mn.
Header head(const std::string& cn) { return {"20260902083001000", "32", cn, "123456", "010000A8900016F000169DC0"}; }

// text is the Flag as sent and stays even when it is no number. version is the number divided by
// 4: 5 and 7 give 1, 9 gives 2 and 1 gives 0. Version 0 is a real result, unlike an unset one,
// which means that the Flag could not be read.
struct Flags {
    std::string text;
    std::optional<long> flag, pnum, pno;
    std::optional<int> version;
};

struct Case {
    const char* name;
    std::string bytes;
    Verdict verdict;
    Header header;
    Flags flags;
    std::vector<WantItem> items;
    std::string data_time;
    // The text in data_time is kept even when it names no real time. 20261399000000 has month 13,
    // so the text stays, its item still has a number, and only the time is unknown.
    bool data_time_known;
    bool has_warning;  // at least one field warning
};

TEST(FrameRecord, FieldsOfLiteralFrames) {
    const std::string gb_text = "\xD6\xD0\xCE\xC4";  // "中文" in GB18030
    // Reading a number is more lenient than the warnings are: -3e2 gives -300 and .5 gives 0.5,
    // though -3e2 is warned of. The unit comes from the code together with the field, so
    // w01018-Rtd has mg/L and w01018-Flag has none.
    const std::vector<Case> cases = {
        {"valid 2017 upload",
         valid_frame(kHead + "Flag=5;CP=&&DataTime=20260902083000;w01018-Rtd=22.1,w01018-Flag=N&&"),
         Verdict::Ok,
         head("2011"),
         {"5", 5, {}, {}, 1},
         {{"DataTime", "DataTime", "", "20260902083000", 20260902083000.0, ""},
          {"w01018-Rtd", "w01018", "Rtd", "22.1", 22.1, "mg/L"},
          {"w01018-Flag", "w01018", "Flag", "N", std::nullopt, ""}},
         "20260902083000",
         true,
         false},
        {"bad CRC: still decoded",
         make_frame(kHead + "Flag=4;CP=&&w01018-Rtd=1&&", "", "0000"),
         Verdict::BadCrc,
         head("2011"),
         {"4", 4, {}, {}, 1},
         {{"w01018-Rtd", "w01018", "Rtd", "1", 1.0, "mg/L"}},
         "",
         false,
         false},
        {"bad length: no segment",
         make_frame(kHead + "Flag=4;CP=&&w01018-Rtd=1&&", "0001"),
         Verdict::BadLength,
         kNoHeader,
         {},
         {},
         "",
         false,
         false},
        {"GB18030 text read as UTF-8",
         valid_frame(kHead + "Flag=4;CP=&&i12001-Info=" + gb_text + "&&"),
         Verdict::Ok,
         head("2011"),
         {"4", 4, {}, {}, 1},
         {{"i12001-Info", "i12001", "Info", "中文", std::nullopt, ""}},
         "",
         false,
         false},
        {"a packet of several",
         valid_frame("QN=20260902083001000;ST=32;CN=2051;PW=123456;MN=010000A8900016F000169DC0;Flag=7;PNUM=3;PNO=2;"
                     "CP=&&DataTime=20260902080000;a21026-Avg=0.5&&"),
         Verdict::Ok,
         head("2051"),
         {"7", 7, 3, 2, 1},
         {{"DataTime", "DataTime", "", "20260902080000", 20260902080000.0, ""},
          {"a21026-Avg", "a21026", "Avg", "0.5", 0.5, "mg/m³"}},
         "20260902080000",
         true,
         false},
        // Warned of: version 2 is not 2017's, and -3e2 is no number of the standard's form.
        {"2025 Flag=9 gives version 2",
         valid_frame(kHead + "Flag=9;CP=&&w01018-Rtd=-3e2&&"),
         Verdict::Ok,
         head("2011"),
         {"9", 9, {}, {}, 2},
         {{"w01018-Rtd", "w01018", "Rtd", "-3e2", -300.0, "mg/L"}},
         "",
         false,
         true},
        {"the last Flag counts: an unreadable one gives no version",
         valid_frame(kHead + "Flag=1;Flag=x;CP=&&&&"),
         Verdict::Ok,
         head("2011"),
         {"x", {}, {}, {}, {}},
         {},
         "",
         false,
         true},
        {"a 2005 Flag",
         valid_frame(kHead + "Flag=1;CP=&&&&"),
         Verdict::Ok,
         head("2011"),
         {"1", 1, {}, {}, 0},
         {},
         "",
         false,
         true},
        {"unknown codes: no unit, numbers kept, a DataTime that is no time",
         valid_frame(kHead + "Flag=4;CP=&&DataTime=20261399000000;x99999-Rtd=12abc,zz-Avg=.5&&"),
         Verdict::Ok,
         head("2011"),
         {"4", 4, {}, {}, 1},
         {{"DataTime", "DataTime", "", "20261399000000", 20261399000000.0, ""},
          {"x99999-Rtd", "x99999", "Rtd", "12abc", std::nullopt, ""},
          {"zz-Avg", "zz", "Avg", ".5", 0.5, ""}},
         "20261399000000",
         false,
         true},
    };
    // A fixed time handed in by the caller; the record must carry it unchanged.
    const TimePoint received = TimePoint(std::chrono::seconds(1800000000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameRecord r = make_frame_record(c.bytes, CodeTable::builtin(), received);
        // The bytes are kept whole for each verdict, also when nothing in them could be decoded.
        EXPECT_EQ(r.bytes, c.bytes);
        EXPECT_EQ(r.verdict(), c.verdict);
        EXPECT_EQ(r.ok(), c.verdict == Verdict::Ok);
        // A reason is given exactly when the verdict is not Ok.
        EXPECT_EQ(r.reason().empty(), c.verdict == Verdict::Ok);
        EXPECT_EQ(r.encrypted, Encryption::Plain);
        EXPECT_EQ(r.received, received);
        EXPECT_EQ(r.qn, c.header.qn);
        EXPECT_EQ(r.st, c.header.st);
        EXPECT_EQ(r.cn, c.header.cn);
        EXPECT_EQ(r.pw, c.header.pw);
        EXPECT_EQ(r.mn, c.header.mn);
        EXPECT_EQ(r.flag_text, c.flags.text);
        EXPECT_EQ(r.flag, c.flags.flag);
        EXPECT_EQ(r.pnum, c.flags.pnum);
        EXPECT_EQ(r.pno, c.flags.pno);
        EXPECT_EQ(r.version, c.flags.version);
        EXPECT_EQ(r.data_time, c.data_time);
        // Only whether a time was read is compared, not its milliseconds.
        EXPECT_EQ(r.data_time_ms.has_value(), c.data_time_known);
        EXPECT_EQ(!r.description.warnings.empty(), c.has_warning);
        // Ends the test on a different count, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(r.items.size(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const auto& got = r.items[i];
            const auto& want = c.items[i];
            SCOPED_TRACE(want.key);
            EXPECT_EQ(got.key, want.key);
            EXPECT_EQ(got.code, want.code);
            EXPECT_EQ(got.field, want.field);
            // has_field follows from the wanted field, which works because no key in the table
            // ends in a bare hyphen.
            EXPECT_EQ(got.has_field, !want.field.empty());
            EXPECT_EQ(got.value, want.value);
            // Compared without tolerance, so the same double as the literal is required. Even
            // 20260902083000 is held exactly, being below 2^53.
            EXPECT_EQ(got.number, want.number);
            EXPECT_EQ(got.unit, want.unit);
        }
    }
}

// Replies and wire checks read the items as the bytes carry them; only
// GB18030 and undecodable text differ from what is shown.
TEST(FrameRecord, WireSegmentIsTheBytesItems) {
    struct WireCase {
        std::string info;   // the bytes of i12001-Info
        std::string shown;  // its value in segment()
        // When false, r.wire stays empty and wire_segment() gives the same items as segment().
        bool own_wire;      // wire_segment() is a segment of its own
    };
    // The second row holds eight ASCII characters, backslashes included, and the last row is shown
    // in that same form though it carried two bytes. The shown text cannot tell such cases apart,
    // so whoever needs the bytes must read wire_segment().
    const std::vector<WireCase> cases = {
        {"abc", "abc", false},
        {"\\xD6\\xD0", "\\xD6\\xD0", false},      // backslashes are ASCII
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD", false},  // UTF-8: the bytes themselves
        {"\xD6\xD0", "\xE4\xB8\xAD", true},       // GB18030 "中"
        {"\xFF\xFE", "\\xFF\\xFE", true},         // neither: shown escaped
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.shown);
        const FrameRecord r = make_frame_record(valid_frame(kHead + "Flag=4;CP=&&i12001-Info=" + c.info + "&&"),
                                                CodeTable::builtin(), TimePoint());
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.wire.has_value(), c.own_wire);
        // Both counts are checked before cp[0] is read from either segment.
        ASSERT_EQ(r.segment().cp.size(), 1u);
        ASSERT_EQ(r.wire_segment().cp.size(), 1u);
        EXPECT_EQ(r.segment().cp[0].second, c.shown);
        EXPECT_EQ(r.wire_segment().cp[0].second, c.info);
        // Only the CP value holds text outside ASCII, so the header fields must be equal in both
        // segments.
        EXPECT_EQ(r.wire_segment().fields, r.segment().fields);
    }
}

// The check the cutter made is the one the record carries, not a second one.
TEST(FrameRecord, KeepsTheCheckItIsGiven) {
    const std::string bytes = valid_frame(kHead + "Flag=4;CP=&&&&");
    vantrel::common::FrameCheck check = vantrel::common::check_candidate(bytes);
    // The bytes hold no NUL and would pass a check of their own, so this verdict and the reason
    // can come only from the check passed in.
    check.verdict = Verdict::NulByte;
    check.reason = "given";
    const FrameRecord r = make_frame_record(bytes, check, CodeTable::builtin(), TimePoint());
    EXPECT_EQ(r.verdict(), Verdict::NulByte);
    EXPECT_EQ(r.reason(), "given");
}

// The JSON of a record is the frame event's, member for member.
TEST(FrameRecord, JsonIsTheFrameEventsMembers) {
    // One frame for each way the event can turn out: accepted, bad CRC but decoded, bad length
    // without fields, and text in neither encoding, where the shown and the wire items differ.
    for (const std::string& bytes :
         {valid_frame(kHead + "Flag=5;CP=&&DataTime=20260902083000;w01018-Rtd=22.1,w01018-Flag=N&&"),
          make_frame(kHead + "Flag=4;CP=&&w01018-Rtd=1&&", "", "0000"), make_frame(kHead + "CP=&&&&", "0001"),
          valid_frame(kHead + "Flag=4;CP=&&i12001-Info=\xFF\xFE&&")}) {
        SCOPED_TRACE(bytes);
        const CodeTable& codes = CodeTable::builtin();
        // Both events start with the same member, so a difference can come only from the two ways
        // of filling them. The receive time is known to the record alone, and would show up here
        // if it were written.
        vantrel::common::Event from_record{{"event", "frame"}};
        vantrel::common::add_frame_json(make_frame_record(bytes, codes, TimePoint()), codes, from_record);
        vantrel::common::Event direct{{"event", "frame"}};
        vantrel::common::add_frame_json(bytes, vantrel::common::describe(bytes, codes), codes, direct);
        EXPECT_EQ(vantrel::common::event_json(from_record), vantrel::common::event_json(direct));
    }
}

}  // namespace
