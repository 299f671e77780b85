/*
 * Tests the table that gives names, units and types to protocol codes: parsing its comma-separated
 * text, looking up an entry by kind and code, and splitting an item key into code and suffix.
 * Parsing collects a message for each row it rejects and goes on, so one test requires no errors
 * from the repository's file while another feeds in bad rows. The lookup tests use the builtin
 * table, whose size per kind the first test compares with that file.
 */
#include "tools/common/CodeTable.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using hjcodes::CodeTable;
using hjcodes::Kind;

// Binary mode keeps CR LF as it is. A file that can't be opened gives an empty string, which the
// caller's ASSERT_FALSE turns into a failure.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file in the repository reads without a single rejected row, and the
// table compiled into the tools is that file.
TEST(CodeTable, RepositoryTableReadsCleanlyAndIsTheBuiltinOne) {
    const std::string text = read_file(VANTREL_CODE_TABLE);
    ASSERT_FALSE(text.empty());
    std::vector<std::string> errors;
    const CodeTable table = CodeTable::Parse(text, errors);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (Kind k : {Kind::St, Kind::Cn, Kind::Pollutant, Kind::Field, Kind::Suffix, Kind::Flag}) {
        EXPECT_GT(table.Size(k), 0u);
        EXPECT_EQ(table.Size(k), CodeTable::Builtin().Size(k));
    }
    // The eight data flags and the command ranges of the standard.
    EXPECT_EQ(table.Size(Kind::Flag), 8u);
    for (const char* cn : {"1000", "1072", "2011", "2081", "3011", "3020", "9011", "9014"})
        EXPECT_NE(table.Find(Kind::Cn, cn), nullptr) << cn;
}

TEST(CodeTable, LooksUpEveryKind) {
    struct Case {
        Kind kind;
        const char* code;
        const char* zh;
        const char* unit;
        const char* type;
    };
    const Case cases[] = {
        {Kind::St, "32", "地表水体环境污染源", "", ""},
        {Kind::St, "91", "系统交互", "", ""},
        {Kind::Cn, "2011", "实时数据", "", ""},
        {Kind::Cn, "9014", "数据应答", "", ""},
        {Kind::Pollutant, "w01018", "化学需氧量", "mg/L", "number"},
        {Kind::Pollutant, "a34004", "细颗粒物", "mg/m³", "number"},
        {Kind::Pollutant, "Leq", "等效连续A声级", "dB(A)", "number"},
        {Kind::Field, "DataTime", "数据时间信息", "", "datetime"},
        {Kind::Field, "QN", "请求编码", "", "qn"},
        {Kind::Suffix, "ZsRtd", "折算实时数据", "", "number"},
        {Kind::Suffix, "Flag", "数据标记", "", "flag"},
        {Kind::Flag, "T", "在线监测仪器仪表采样数值超过测量上限", "", ""},
    };
    const CodeTable& t = CodeTable::Builtin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const hjcodes::CodeEntry* e = t.Find(c.kind, c.code);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->nameZh, c.zh);
        EXPECT_FALSE(e->nameEn.empty());
        EXPECT_EQ(e->unit, c.unit);
        EXPECT_EQ(e->type, c.type);
    }
    // An unlisted code gives a null pointer, not an empty entry.
    EXPECT_EQ(t.Find(Kind::St, "51"), nullptr);
    EXPECT_EQ(t.Find(Kind::Cn, "abcd"), nullptr);
    EXPECT_EQ(t.Find(Kind::Pollutant, "2011"), nullptr);  // kinds are kept apart
}

// The key is split at the hyphen and each half is named on its own, so one can be known without
// the other: "B01-Rtd" names only the suffix, "a01006-ValidNum" only the code. A key with no
// hyphen is all code.
TEST(CodeTable, DescribesItemKeys) {
    struct Case {
        const char* key;
        const char* code;
        const char* suffix;
        const char* codeName;    // empty: not known
        const char* suffixName;  // empty: not known
    };
    const Case cases[] = {
        {"w01018-Rtd", "w01018", "Rtd", "化学需氧量", "实时数据"},
        {"a21026-ZsAvg", "a21026", "ZsAvg", "二氧化硫", "折算平均值"},
        {"w01018-Flag", "w01018", "Flag", "化学需氧量", "数据标记"},
        {"DataTime", "DataTime", "", "数据时间信息", ""},
        {"B01-Rtd", "B01", "Rtd", "", "实时数据"},  // an HJ/T 212-2005 code
        {"a01006-ValidNum", "a01006", "ValidNum", "气压", ""},
        {"x-", "x", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const hjcodes::ItemName n = CodeTable::Builtin().Describe(c.key);
        EXPECT_EQ(n.code, c.code);
        EXPECT_EQ(n.suffix, c.suffix);
        EXPECT_EQ(n.codeEntry ? n.codeEntry->nameZh : "", c.codeName);
        EXPECT_EQ(n.suffixEntry ? n.suffixEntry->nameZh : "", c.suffixName);
    }
}

TEST(CodeTable, NamesEveryRowItCannotRead) {
    const std::string text =
        "# comment\n"
        "kind,code,name_zh,name_en,unit,type\n"
        "st,32,a,b,,\n"
        "st,33,too,few\n"
        "colour,1,a,b,,\n"
        "cn,,a,b,,\n"
        "st,32,again,b,,\n"
        "\r\n"
        "cn,2011,实时数据,real-time data,,\r\n";
    std::vector<std::string> errors;
    const CodeTable t = CodeTable::Parse(text, errors);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "line 4: 6 columns expected, found 4");
    EXPECT_EQ(errors[1], "line 5: unknown kind \"colour\"");
    EXPECT_EQ(errors[2], "line 6: empty code");
    EXPECT_EQ(errors[3], "line 7: duplicate st code 32");
    ASSERT_NE(t.Find(Kind::St, "32"), nullptr);
    EXPECT_EQ(t.Find(Kind::St, "32")->nameZh, "a");  // the first row stays
    ASSERT_NE(t.Find(Kind::Cn, "2011"), nullptr);
    // The type is the last column, so a CR left on the line would show up here.
    EXPECT_EQ(t.Find(Kind::Cn, "2011")->type, "");  // CR LF line ends
    // The row with too few columns and the duplicate added nothing.
    EXPECT_EQ(t.Size(Kind::St), 1u);
}

}  // namespace
