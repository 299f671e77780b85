// The HJ 212 code names (system types, command codes, monitoring factors,
// data-segment fields, field suffixes, data flags) read from the CSV table in
// data/hj212-codes.csv, so that the tools can say what a code means.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace hjcodes {

enum class Kind { St, Cn, Pollutant, Field, Suffix, Flag };

struct CodeEntry {
    std::string code;
    std::string nameZh;
    std::string nameEn;
    std::string unit;
    std::string type;  // number, text, datetime, qn, flag, or empty
};

// An item key of the CP field, such as "w01018-Rtd": the factor (or field)
// and its suffix, each with its entry when the table knows it.
struct ItemName {
    std::string code;
    std::string suffix;                    // empty when the key has no '-'
    const CodeEntry* codeEntry = nullptr;  // a factor, or a field for a key without suffix
    const CodeEntry* suffixEntry = nullptr;
};

class CodeTable {
public:
    // Reads the CSV text; every row that cannot be read is named in errors
    // with its line number and left out.
    static CodeTable Parse(const std::string& text, std::vector<std::string>& errors);
    // The table compiled into the tools.
    static const CodeTable& Builtin();

    const CodeEntry* Find(Kind kind, const std::string& code) const;
    std::size_t Size(Kind kind) const;
    ItemName Describe(const std::string& key) const;

private:
    std::map<std::string, CodeEntry> m_entries[6];
};

// "st", "cn", ... as written in the table's first column; false if unknown.
bool KindFromName(const std::string& name, Kind& kind);

}  // namespace hjcodes
