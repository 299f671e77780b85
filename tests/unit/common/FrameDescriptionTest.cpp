/*
 * Checks how a frame is presented, first as a JSON event and then as the text made from that
 * event. The tests build a frame, turn it into JSON with frame_json and pass the result on to
 * frame_text, which sees nothing but that JSON; a name or unit missing from the event could not
 * reach the text. Covered are names and units from the code table, the encodings of the segment,
 * and what is left to show when the CRC or the length is wrong.
 */
#include "tools/common/FrameDescription.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "tests/support/FrameMaker.h"

namespace {

using vantrel::common::CodeTable;
using Json = nlohmann::ordered_json;

// The caller starts the event and add_frame_json fills it in place. The frame is passed twice,
// once to be described and once for its own bytes, and both must be the same frame.
Json frame_json(const std::string& frame) {
    Json e{{"event", "frame"}};
    vantrel::common::add_frame_json(frame, vantrel::common::describe(frame, CodeTable::builtin()), CodeTable::builtin(),
                                    e);
    return e;
}

TEST(FrameDescription, JsonCarriesNamesUnitsAndWarnings) {
    // x9 is not in the code table but its suffix Rtd is, so the last item keeps its suffix name
    // and loses only name and unit.
    const Json e = frame_json(vantrel::testsupport::valid_frame(
        "QN=20260902083001000;ST=32;CN=2011;PW=123456;MN=010000A8900016F000169DC0;Flag=4;"
        "CP=&&DataTime=20260902083000;w01018-Rtd=22.1,w01018-Flag=N;x9-Rtd=1&&"));
    EXPECT_EQ(e["verdict"], "ok");
    EXPECT_EQ(e["st_name"], "地表水体环境污染源");
    EXPECT_EQ(e["cn_name"], "上传污染物实时数据");  // data carry a DataTime: an upload
    EXPECT_EQ(e["cn_name_en"], "real-time data");
    EXPECT_EQ(e["cp"]["w01018-Rtd"], "22.1");  // the plain map stays as it was
    const Json& items = e["items"];
    // Stops on a wrong count, because indexing a const JSON array does no range check.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]["name"], "数据时间信息");
    // Compares the whole object, so a member too many fails as well as a wrong one.
    EXPECT_EQ(items[1], (Json{{"key", "w01018-Rtd"},
                              {"value", "22.1"},
                              {"name", "化学需氧量"},
                              {"name_en", "chemical oxygen demand (COD)"},
                              {"suffix_name", "污染物实时采样数据"},
                              {"suffix_name_en", "real-time value"},
                              {"unit", "mg/L"}}));
    EXPECT_EQ(items[2]["flag_name"], "在线监控（监测）仪器仪表工作正常");
    EXPECT_FALSE(items[2].contains("unit"));  // a flag has none
    EXPECT_FALSE(items[3].contains("name"));  // an unknown factor has no name
    EXPECT_EQ(items[3]["suffix_name"], "污染物实时采样数据");
    EXPECT_FALSE(items[3].contains("unit"));
    // The braces make an array of one string, so this is the only warning allowed.
    EXPECT_EQ(e["warnings"], (Json{"code x9 unknown to the code table (x9-Rtd)"}));
    const std::string text = vantrel::common::frame_text(e);
    EXPECT_NE(text.find("CN=2011 (上传污染物实时数据)"), std::string::npos) << text;
    EXPECT_NE(
        text.find(
            "w01018-Rtd = 22.1 mg/L  化学需氧量 污染物实时采样数据 (chemical oxygen demand (COD), real-time value)"),
        std::string::npos)
        << text;
}

// Each field of a factor in its own unit, in the JSON and in the text.
TEST(FrameDescription, UnitsByField) {
    const Json e = frame_json(vantrel::testsupport::valid_frame(
        "QN=20260902083001000;ST=32;CN=2051;PW=123456;MN=010000A8900016F000169DC0;Flag=5;"
        "CP=&&DataTime=20260902083000;w01018-Avg=22.1,w01018-Cou=0.003,w01018-Flag=N;"
        "w00000-Avg=1.2,w00000-Cou=0.147;SB1-RS=1;w01018-SampleTime=20260902082900;"
        "w01001-Avg=7.1,w01001-Cou=0&&"));
    struct Case {
        const char* key;
        const char* unit;  // empty: none
        // The two blanks at the end matter: a unit would stand between the value and them, so
        // "SB1-RS = 1  " matches only when no unit is shown.
        const char* line;  // as the text shows it
    };
    const Case cases[] = {
        {"w01018-Avg", "mg/L", "w01018-Avg = 22.1 mg/L  "},
        {"w01018-Cou", "kg", "w01018-Cou = 0.003 kg  "},
        {"w01018-Flag", "", "w01018-Flag = N  "},
        {"w00000-Avg", "L/s", "w00000-Avg = 1.2 L/s  "},
        {"w00000-Cou", "m³", "w00000-Cou = 0.147 m³  "},
        {"SB1-RS", "", "SB1-RS = 1  "},
        {"w01018-SampleTime", "", "w01018-SampleTime = 20260902082900  "},
        {"w01001-Avg", "", "w01001-Avg = 7.1  "},
        {"w01001-Cou", "", "w01001-Cou = 0  "},
    };
    const std::string text = vantrel::common::frame_text(e);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto item =
            std::find_if(e["items"].begin(), e["items"].end(), [&](const Json& i) { return i["key"] == c.key; });
        // item is dereferenced next, so a key that is not found has to end the test here.
        ASSERT_NE(item, e["items"].end());
        // An absent unit reads as empty here, which is how the table writes "none".
        EXPECT_EQ(item->value("unit", ""), c.unit);
        // The newline and indent tie the match to the start of an item's line, so it cannot begin
        // in the middle of another one.
        EXPECT_NE(text.find("\n          " + std::string(c.line)), std::string::npos) << text;
    }
}

TEST(FrameDescription, DecodesGb18030AndEscapesWhatIsNeither) {
    struct Case {
        std::string segment;
        const char* encoding;
        const char* info;  // the value of Info as shown
        bool warned;       // the undecodable-segment warning
        const char* raw;   // what "raw" shows of the value
    };
    // B1 cannot start a UTF-8 character, so the first row must be read as GB18030, and FF is valid
    // in neither encoding. "raw" escapes the bytes in all three rows, even where the value is
    // readable: 泵 is shown as \xE6\xB3\xB5 when the frame carried UTF-8.
    const Case cases[] = {
        {"ST=32;CN=2011;CP=&&Info=\xB1\xC3\xB7\xBF&&", "gb18030", "泵房", false, "Info=\\xB1\\xC3\\xB7\\xBF&&"},
        {"ST=32;CN=2011;CP=&&Info=泵房&&", "utf-8", "泵房", false, "Info=\\xE6\\xB3\\xB5"},
        {"ST=32;CN=2011;CP=&&Info=\xFF\xFE&&", "invalid", "\\xFF\\xFE", true, "Info=\\xFF\\xFE&&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string frame = vantrel::testsupport::valid_frame(c.segment);
        const Json e = frame_json(frame);
        EXPECT_EQ(e["encoding"], c.encoding);
        EXPECT_EQ(e["cp"]["Info"], c.info);
        EXPECT_NE(e["raw"].get<std::string>().find(c.raw), std::string::npos);  // the bytes, exactly
        const auto& w = e["warnings"];
        // The list may hold other warnings too, since these short segments lack QN, PW and MN;
        // only this one is looked for.
        const bool warned =
            std::find(w.begin(), w.end(), "data segment is neither valid GB18030 nor UTF-8; shown escaped") != w.end();
        EXPECT_EQ(warned, c.warned);
        EXPECT_NE(vantrel::common::frame_text(e).find(std::string("Info = ") + c.info), std::string::npos);
    }
}

TEST(FrameDescription, BadCrcStillDecodedOtherVerdictsNot) {
    const std::string seg = "QN=20260902083001000;ST=32;CN=2011;CP=&&&&";
    // With a wrong CRC the segment's limits are still known, so it can be decoded and shown with
    // its warnings. With a wrong length they are not, and the event has neither fields nor
    // warnings.
    const Json bad_crc = frame_json(vantrel::testsupport::make_frame(seg, "", "0000"));
    EXPECT_EQ(bad_crc["verdict"], "bad-crc");
    EXPECT_EQ(bad_crc["cn_name"], "取污染物实时数据");  // no DataTime: the request
    EXPECT_TRUE(bad_crc.contains("warnings"));
    const Json bad_length = frame_json(vantrel::testsupport::make_frame(seg, "0001"));
    EXPECT_EQ(bad_length["verdict"], "bad-length");
    EXPECT_FALSE(bad_length.contains("fields"));
    EXPECT_FALSE(bad_length.contains("warnings"));
    // The raw bytes are then what the reader has to go by, so the text must still show them.
    EXPECT_NE(vantrel::common::frame_text(bad_length).find("raw: ##0001"), std::string::npos);
}

}  // namespace
