/*
 * Checks the table of protocol codes that the tools look up by kind and code. CSV texts go through
 * CodeTable::build, which returns the table and appends a message for each row it rejects; find,
 * describe and unit_of then read from it. The tests hold the compiled-in table against the
 * repository's files, compare its entries with the raw rows and with hand-written samples, and
 * feed the builder faulty rows. The CSV reader beneath it has a test of its own at the end.
 */
#include "tools/common/CodeTable.h"

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using vantrel::common::CodeTable;
using vantrel::common::Kind;

// Opened in binary so that line ends survive and the texts can be compared byte for byte. A file
// that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& name) {
    std::ifstream in(std::string(VANTREL_CODE_DATA) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The order must follow the members of Sources: codes, fields, header, returns, project. All five
// values are strings, so the compiler would not notice two of them swapped.
vantrel::common::Sources repository_sources() {
    return {read_file("hj212-2017-codes.csv"), read_file("hj212-2017-fields.csv"), read_file("hj212-2017-header.csv"),
            read_file("hj212-2017-returns.csv"), read_file("hj212-codes-project.csv")};
}

// The files in the repository build without a single rejected row, and the
// table compiled into the tools is built from them.
TEST(CodeTable, RepositoryFilesBuildCleanlyAndAreTheBuiltinOnes) {
    const vantrel::common::Sources files = repository_sources();
    // A wrong data directory yields empty texts, and this stops the test before it goes on to
    // compare them.
    ASSERT_FALSE(files.codes.empty());
    ASSERT_FALSE(files.project.empty());
    const vantrel::common::Sources builtin = CodeTable::builtin_sources();
    EXPECT_EQ(builtin.codes, files.codes);
    EXPECT_EQ(builtin.fields, files.fields);
    EXPECT_EQ(builtin.header, files.header);
    EXPECT_EQ(builtin.returns, files.returns);
    EXPECT_EQ(builtin.project, files.project);
    std::vector<std::string> errors;
    const CodeTable table = CodeTable::build(files, errors);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The standard's counts: 20 system types, 8 data flags, 63 water,
    // 121 gas and 12 noise factors, 17 return codes; plus the project's two.
    EXPECT_EQ(table.size(Kind::St), 20u);
    EXPECT_EQ(table.size(Kind::Flag), 8u);
    EXPECT_EQ(table.size(Kind::Return), 17u);
    EXPECT_EQ(table.size(Kind::Pollutant), 63u + 121u + 12u + 2u);
    // These kinds have no fixed count here and are only required to be present.
    for (Kind k : {Kind::Cn, Kind::Field, Kind::Suffix, Kind::Param, Kind::Unit}) EXPECT_GT(table.size(k), 0u);
}

// Every factor row of the standard's tables is in the table as it stands
// there, every factor has an English name or is shown in Chinese, and the
// only codes the standard lacks are the marked additions.
TEST(CodeTable, EveryFactorOfTheStandardWithBothUnitsAndItsFormat) {
    const CodeTable& t = CodeTable::builtin();
    std::size_t rows = 0;
    // The first row read holds the column names and is skipped.
    bool header = true;
    for (const vantrel::common::CsvRow& row : vantrel::common::read_csv(read_file("hj212-2017-codes.csv"))) {
        if (header) {
            header = false;
            continue;
        }
        // Must come before the cells are indexed, because a short row would be read past its end.
        ASSERT_EQ(row.cells.size(), 13u) << "line " << row.line;
        const std::string& table = row.cells[0];
        // Only B.1, B.2 and B.3 list the water, gas and noise factors; the same CSV also carries
        // rows of other tables.
        if (table != "B.1" && table != "B.2" && table != "B.3") continue;
        ++rows;
        SCOPED_TRACE(row.cells[1]);
        const vantrel::common::CodeEntry* e = t.find(Kind::Pollutant, row.cells[1]);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name_zh, row.cells[2]);
        // The CSV writes "--" where a factor has no concentration unit, and the table stores that
        // as an empty string. The discharge unit in the next check is taken over unchanged.
        EXPECT_EQ(e->unit_zh, row.cells[4] == "--" ? "" : row.cells[4]);
        EXPECT_EQ(e->amount_unit_zh, row.cells[5]);
        EXPECT_EQ(e->format, row.cells[6]);
        EXPECT_EQ(e->table, table);
        EXPECT_FALSE(e->addition);
        EXPECT_EQ(e->amount_unit.empty(), e->amount_unit_zh.empty());  // every discharge unit has its symbol
    }
    // 63 water, 121 gas and 12 noise factors make 196. Without this count the loop would also pass
    // if it had matched no rows at all.
    EXPECT_EQ(rows, 196u);
    std::set<std::string> additions;
    std::size_t m3 = 0, g = 0, mg = 0, kg = 0;
    for (const auto& entry : t.entries(Kind::Pollutant)) {
        if (entry.second.addition) additions.insert(entry.first);
        // Each comparison adds 1 or 0, so the four sums count the factors by discharge unit.
        // Factors without a discharge amount add to none of them.
        m3 += entry.second.amount_unit == "m³";
        g += entry.second.amount_unit == "g";
        mg += entry.second.amount_unit == "mg";
        kg += entry.second.amount_unit == "kg";
    }
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(additions, (std::set<std::string>{"a05024", "w01003"}));
    // 158 factors carry a discharge amount: the two flows in m³, 20 in g, 4 in mg, 132 in kg.
    EXPECT_EQ(m3, 2u);
    EXPECT_EQ(g, 20u);
    EXPECT_EQ(mg, 4u);
    EXPECT_EQ(kg, 132u);
}

TEST(CodeTable, RowsAsTheStandardHasThem) {
    struct Case {
        Kind kind;
        const char* code;
        const char* zh;
        const char* unit;
        const char* amount;
        const char* format;
    };
    // An empty unit, amount or format means that the entry must have none. Return codes are looked
    // up with their field in front, as in ExeRtn:100 and QnRtn:3, and B.8:2 carries its table,
    // because the bare number does not say which list it belongs to.
    const Case cases[] = {
        {Kind::Pollutant, "w00000", "污水", "L/s", "m³", "N5.2"},
        {Kind::Pollutant, "w01002", "色度", "degree", "", "N3.2"},
        {Kind::Pollutant, "w01018", "化学需氧量", "mg/L", "kg", "N5.1"},
        {Kind::Pollutant, "w20111", "总汞", "μg/L", "g", "N3.2"},
        {Kind::Pollutant, "a00000", "废气", "m³/s", "m³", "N6.1"},
        {Kind::Pollutant, "a05002", "甲烷", "ng/m³", "g", "N4.1"},
        {Kind::Pollutant, "a21026", "二氧化硫", "mg/m³", "kg", "N5.2"},
        {Kind::Pollutant, "a34004", "细微颗粒物PM2.5", "ng/m³", "g", "N3.3"},
        {Kind::Pollutant, "Leq", "等效声级", "dB", "", "N3.1"},
        {Kind::Pollutant, "w01003", "浑浊度", "NTU", "", "N3.1"},
        {Kind::St, "51", "烟气排放过程监控", "", "", ""},
        {Kind::St, "52", "污水排放过程监控", "", "", ""},
        {Kind::Flag, "N", "在线监控（监测）仪器仪表工作正常", "", "", ""},
        {Kind::Cn, "2011", "取污染物实时数据", "", "", ""},
        {Kind::Return, "ExeRtn:100", "没有数据", "", "", ""},
        {Kind::Return, "QnRtn:3", "PW错误", "", "", ""},
        {Kind::Field, "QN", "请求编码", "", "", ""},
        {Kind::Field, "RtdInterval", "实时采样数据上报间隔", "s", "", "N4"},
        {Kind::Suffix, "DayData", "噪声昼间数据", "", "", "N3.1"},
        {Kind::Param, "e101xx", "进水口流量", "L/s", "", "N6.2"},
        {Kind::Param, "B.8:2", "数据采集传输仪", "", "", ""},
    };
    const CodeTable& t = CodeTable::builtin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const vantrel::common::CodeEntry* e = t.find(c.kind, c.code);
        // Ends the test at the first missing code, since the checks below go through the pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name_zh, c.zh);
        EXPECT_EQ(e->unit, c.unit);
        EXPECT_EQ(e->amount_unit, c.amount);
        EXPECT_EQ(e->format, c.format);
    }
    const vantrel::common::CodeEntry* rtd = t.find(Kind::Cn, "2011");
    ASSERT_NE(rtd, nullptr);
    EXPECT_EQ(rtd->upload_name_zh, "上传污染物实时数据");
    EXPECT_EQ(rtd->cmd_types, "请求命令/上传命令");
    EXPECT_EQ(t.find(Kind::Suffix, "Ala"), nullptr);      // the standard has no alarm field
    EXPECT_EQ(t.find(Kind::Cn, "1001-1010"), nullptr);    // a reserved range is no code
    EXPECT_EQ(t.find(Kind::Pollutant, "2011"), nullptr);  // kinds are kept apart
    EXPECT_EQ(t.find(Kind::Field, "DataTime")->type, "datetime");
    EXPECT_EQ(t.find(Kind::Field, "QN")->type, "qn");
    EXPECT_EQ(t.find(Kind::Suffix, "Flag")->type, "flag");
    EXPECT_TRUE(t.find(Kind::Pollutant, "w01003")->addition);
}

// A key is split at the dash into a code and a suffix, and each half is looked up separately. An
// unknown half keeps its text but has a null entry: B01-Rtd still gets the name of Rtd. An x in a
// listed code stands for any digit, so e10102 finds e101xx, while describe still returns the code
// as it was written in the key.
TEST(CodeTable, DescribesItemKeys) {
    struct Case {
        const char* key;
        const char* code;
        const char* suffix;
        const char* code_name;    // empty: not known
        const char* suffix_name;  // empty: not known
    };
    const Case cases[] = {
        {"w01018-Rtd", "w01018", "Rtd", "化学需氧量", "污染物实时采样数据"},
        {"a21026-ZsAvg", "a21026", "ZsAvg", "二氧化硫", "污染物指定时间内平均折算值"},
        {"w01018-Flag", "w01018", "Flag", "化学需氧量", "监测仪器数据标记"},
        {"DataTime", "DataTime", "", "数据时间信息", ""},
        {"B01-Rtd", "B01", "Rtd", "", "污染物实时采样数据"},  // an HJ/T 212-2005 code
        {"a01006-ValidNum", "a01006", "ValidNum", "气压", ""},
        {"e10102-Info", "e10102", "Info", "进水口流量", "现场端信息"},          // device 02 of e101xx
        {"i33312-Info", "i33312", "Info", "炉膛内上部焚烧温度", "现场端信息"},  // of i3331x
        {"x-", "x", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const vantrel::common::ItemName n = CodeTable::builtin().describe(c.key);
        EXPECT_EQ(n.code, c.code);
        EXPECT_EQ(n.suffix, c.suffix);
        // A null entry is turned into an empty name, which is how the cases above mark a half that
        // is not known.
        EXPECT_EQ(n.code_entry ? n.code_entry->name_zh : "", c.code_name);
        EXPECT_EQ(n.suffix_entry ? n.suffix_entry->name_zh : "", c.suffix_name);
    }
}

// Concentrations in the concentration unit, Cou in the discharge unit,
// flags, states and times in none.
TEST(CodeTable, UnitsByField) {
    // The suffix decides which of a factor's two units applies: w01018-Rtd gives mg/L, w01018-Cou
    // gives kg. A factor without a suffix, an unknown code such as x9 or a suffix the table lacks
    // such as ValidNum gives an empty unit, while a plain field such as RtdInterval has its own.
    struct Case {
        const char* key;
        const char* unit;
    };
    const Case cases[] = {
        {"w01018-Rtd", "mg/L"}, {"w01018-Avg", "mg/L"},    {"w01018-Min", "mg/L"}, {"w01018-Max", "mg/L"},
        {"w01018-Cou", "kg"},   {"w01018-Flag", ""},       {"w01018-EFlag", ""},   {"w01018-SampleTime", ""},
        {"w00000-Rtd", "L/s"},  {"w00000-Cou", "m³"},      {"w01001-Avg", ""},     {"w01001-Cou", ""},
        {"w20111-Cou", "g"},    {"a21026-ZsAvg", "mg/m³"}, {"a00000-Cou", "m³"},   {"a19001-Rtd", "%"},
        {"Leq-Data", "dB"},     {"Ld-DayData", "dB"},      {"SB1-RS", ""},         {"SB1-RT", "h"},
        {"RtdInterval", "s"},   {"MinInterval", "min"},    {"DataTime", ""},       {"w01018", ""},
        {"x9-Rtd", ""},         {"w01018-ValidNum", ""},   {"w01003-Rtd", "NTU"},  {"e10101-Info", "L/s"},
    };
    for (const Case& c : cases) EXPECT_EQ(CodeTable::builtin().unit_of(c.key), c.unit) << c.key;
}

TEST(CodeTable, NamesEveryRowItCannotTake) {
    vantrel::common::Sources s;
    s.codes =
        "table,code,name,old_code,conc_unit,amount_unit,format,page,seq,category,direction,cmd_type,note\n"
        "B.1,w01018,化学需氧量,011,毫克/升,千克,N5.1,21,,,,,\n"
        "B.1,w01019,too,few\n"
        "B.1,w01018,化学需氧量,011,毫克/升,千克,N5.1,21,,,,,\n"
        "B.5,e701xx,x,,,,N4,28,,,,,\"printed twice, as noted\"\n"
        "B.5,e701xx,x,,,,N4,28,,,,,\"printed twice, as noted\"\n"
        "X.9,1,x,,,,,1,,,,,\n"
        "B.1,w01020,总有机碳,015,毫克/升,斤,N3.1,21,,,,,\n"
        "9,1001-1010,预留初始化命令,,,,,14,,初始化命令,,,\n";
    s.project =
        "kind,code,name_zh,name_en,unit,amount_unit,format,type,note\n"
        "unit,毫克/升,,mg/L,,,,,\n"
        "unit,千克,,kg,,,,,\n"
        "unit,千克,,kg,,,,,\n"
        "pollutant,w01018,,COD,,,,,\n"
        "pollutant,w09999,,made up,,,,,\n"
        "pollutant,w01018,化学需氧量,COD,,,,,addition\n"
        "pollutant,w01003,,turbidity,NTU,,,,addition\n"
        "pollutant,w01020,总碳,TOC,,,,,\n"
        "colour,1,,a,,,,,\n"
        "st,,,a,,,,,\n"
        "st,32,a,b\n";
    std::vector<std::string> errors;
    const CodeTable t = CodeTable::build(s, errors);
    // The order is part of the check: first the codes file, then the project file, each by line,
    // and last the units without a symbol. That last check needs the project file, where the
    // symbols are defined: 千克 becomes kg there, but 斤 has no row.
    const std::vector<std::string> expected = {
        "hj212-2017-codes.csv line 3: 13 columns expected, found 4",
        "hj212-2017-codes.csv line 4: duplicate code w01018 of table B.1",
        "hj212-2017-codes.csv line 7: unknown table X.9",
        "hj212-codes-project.csv line 4: duplicate unit 千克",
        "hj212-codes-project.csv line 6: pollutant w09999 is not in the standard's tables; mark it an addition",
        "hj212-codes-project.csv line 7: pollutant w01018 is in the standard's tables, not an addition",
        "hj212-codes-project.csv line 8: an addition needs its Chinese name",
        "hj212-codes-project.csv line 9: w01020: the standard names it 总有机碳",
        "hj212-codes-project.csv line 10: unknown kind \"colour\"",
        "hj212-codes-project.csv line 11: empty code",
        "hj212-codes-project.csv line 12: 9 columns expected, found 4",
        "unit 斤 of w01020 has no symbol in hj212-codes-project.csv",
    };
    EXPECT_EQ(errors, expected);
    ASSERT_NE(t.find(Kind::Pollutant, "w01018"), nullptr);
    EXPECT_EQ(t.find(Kind::Pollutant, "w01018")->name_en, "COD");
    EXPECT_EQ(t.find(Kind::Pollutant, "w01018")->amount_unit, "kg");
    EXPECT_EQ(t.find(Kind::Pollutant, "w01003"), nullptr);
    EXPECT_NE(t.find(Kind::Param, "e701xx"), nullptr);
    EXPECT_EQ(t.size(Kind::Cn), 0u);
}

TEST(CodeTable, ReadsQuotedCsvCells) {
    // One text covers a comment line, a comma and doubled quotes inside quoted cells, CR LF, a
    // blank line, a line break inside quotes, and a last row without a line end.
    const auto rows = vantrel::common::read_csv("# note\na,\"b, c\",\"say \"\"hi\"\"\"\r\n\n\"two\nlines\",x\nlast,");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 2);
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"a", "b, c", "say \"hi\""}));
    EXPECT_EQ(rows[1].line, 4);
    EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"two\nlines", "x"}));
    EXPECT_EQ(rows[2].line, 6);
    EXPECT_EQ(rows[2].cells, (std::vector<std::string>{"last", ""}));
}

}  // namespace
