// The HJ 212 codes (system types, command codes, monitoring factors with
// both default units and data format, device and parameter codes,
// data-segment fields, field suffixes, data flags, return codes) built from
// the standard's tables in data/hj212-2017-*.csv and the project's own rows,
// data/hj212-codes-project.csv (English names, unit symbols, value types,
// the codes the project adds), so that the tools can say what a code means
// and in which unit a value is.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vantrel::common {

// Param: the device, state and parameter codes of the appendix (e101xx,
// i12001, ...) and its numbered classifications, found as "B.4:1".
// Return: "ExeRtn:1", "QnRtn:3". Unit: the standard's wording of a unit,
// its English name the symbol shown.
enum class Kind { St, Cn, Pollutant, Field, Suffix, Flag, Return, Param, Unit };
constexpr int kKinds = 9;

struct CodeEntry {
    std::string code;
    std::string name_zh;
    std::string name_en;
    std::string unit;         // shown for concentrations (Rtd, Avg, Min, Max, Zs...), or a field's own unit
    std::string amount_unit;  // shown for the discharge amount (Cou); empty where the factor has none
    std::string unit_zh;      // both as the standard writes them
    std::string amount_unit_zh;
    std::string format;  // the default data format, e.g. N5.2
    std::string type;    // number, text, datetime, qn, flag, or empty
    std::string table;   // where it comes from: "B.1", "9", ..., or "project"
    std::string old_code;
    std::string upload_name_zh;  // a command code's name as an upload, when the table has one
    std::string cmd_types;       // of a command code: 请求命令, 上传命令, 通知命令, joined by '/'
    bool addition = false;       // a code the project uses that the standard's tables lack
};

// An item key of the CP field, such as "w01018-Rtd": the factor (or field)
// and its suffix, each with its entry when the table knows it.
struct ItemName {
    std::string code;
    std::string suffix;                     // empty when the key has no '-'
    const CodeEntry* code_entry = nullptr;  // a factor or parameter, or a field for a key without suffix
    const CodeEntry* suffix_entry = nullptr;
};

// What unit a field of a factor is in.
enum class UnitKind { None, Concentration, Amount, Own };
UnitKind unit_kind_of(const std::string& suffix);

struct Sources {
    std::string codes;    // hj212-2017-codes.csv
    std::string fields;   // hj212-2017-fields.csv
    std::string header;   // hj212-2017-header.csv
    std::string returns;  // hj212-2017-returns.csv
    std::string project;  // hj212-codes-project.csv
};

class CodeTable {
public:
    // Builds the table; every row that cannot be taken is named in errors
    // with its file and line number and left out.
    static CodeTable build(const Sources& sources, std::vector<std::string>& errors);
    // The table compiled into the tools.
    static const CodeTable& builtin();
    static Sources builtin_sources();

    const CodeEntry* find(Kind kind, const std::string& code) const;
    // A factor, or a parameter code of the appendix ("e10101" is e101xx).
    const CodeEntry* find_factor(const std::string& code) const;
    std::size_t size(Kind kind) const;
    ItemName describe(const std::string& key) const;
    // The unit of the value of an item key: the factor's concentration unit
    // for Rtd, Avg, Min, Max and the converted values, its discharge unit
    // for Cou, a field's own unit, and none for flags, states and times.
    std::string unit_of(const ItemName& name) const;
    std::string unit_of(const std::string& key) const { return unit_of(describe(key)); }
    // Every entry of a kind, by code.
    const std::map<std::string, CodeEntry>& entries(Kind kind) const;

private:
    std::map<std::string, CodeEntry> _entries[kKinds];
};

// "st", "cn", ... as written in the project file's first column; false if unknown.
bool kind_from_name(const std::string& name, Kind& kind);

// The cells of CSV text (RFC 4180 quoting), one row per record with the
// line number it starts on; empty lines and lines starting with '#' skipped.
struct CsvRow {
    int line = 0;
    std::vector<std::string> cells;
};
std::vector<CsvRow> read_csv(const std::string& text);

}  // namespace vantrel::common
