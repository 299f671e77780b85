#include "tools/common/CodeTable.h"

#include <sstream>

namespace hjcodes {

// The text of data/hj212-codes.csv, generated into the build at configure time.
extern const char* const kBuiltinCodeTable;

namespace {

std::vector<std::string> split_commas(const std::string& line) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = line.find(',', pos);
        out.push_back(line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) return out;
        pos = comma + 1;
    }
}

}  // namespace

bool KindFromName(const std::string& name, Kind& kind) {
    static const std::pair<const char*, Kind> kinds[] = {
        {"st", Kind::St},       {"cn", Kind::Cn},         {"pollutant", Kind::Pollutant},
        {"field", Kind::Field}, {"suffix", Kind::Suffix}, {"flag", Kind::Flag}};
    for (const auto& k : kinds)
        if (name == k.first) {
            kind = k.second;
            return true;
        }
    return false;
}

CodeTable CodeTable::Parse(const std::string& text, std::vector<std::string>& errors) {
    CodeTable table;
    std::istringstream in(text);
    std::string line;
    bool header = true;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (header) {  // the column names
            header = false;
            continue;
        }
        const std::vector<std::string> cells = split_commas(line);
        Kind kind;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (cells.size() != 6) {
            errors.push_back(where + "6 columns expected, found " + std::to_string(cells.size()));
            continue;
        }
        if (!KindFromName(cells[0], kind)) {
            errors.push_back(where + "unknown kind \"" + cells[0] + "\"");
            continue;
        }
        if (cells[1].empty()) {
            errors.push_back(where + "empty code");
            continue;
        }
        auto& entries = table.m_entries[static_cast<int>(kind)];
        if (entries.count(cells[1]) != 0) {
            errors.push_back(where + "duplicate " + cells[0] + " code " + cells[1]);
            continue;
        }
        entries[cells[1]] = CodeEntry{cells[1], cells[2], cells[3], cells[4], cells[5]};
    }
    return table;
}

const CodeTable& CodeTable::Builtin() {
    // Read once; the table in the repository is checked by the tests, so a
    // row that cannot be read is simply absent here.
    static const CodeTable table = [] {
        std::vector<std::string> ignored;
        return Parse(kBuiltinCodeTable, ignored);
    }();
    return table;
}

const CodeEntry* CodeTable::Find(Kind kind, const std::string& code) const {
    const auto& entries = m_entries[static_cast<int>(kind)];
    const auto it = entries.find(code);
    return it == entries.end() ? nullptr : &it->second;
}

std::size_t CodeTable::Size(Kind kind) const { return m_entries[static_cast<int>(kind)].size(); }

ItemName CodeTable::Describe(const std::string& key) const {
    ItemName n;
    const std::size_t dash = key.find('-');
    if (dash == std::string::npos) {
        n.code = key;
        n.codeEntry = Find(Kind::Field, key);
        if (!n.codeEntry) n.codeEntry = Find(Kind::Pollutant, key);
        return n;
    }
    n.code = key.substr(0, dash);
    n.suffix = key.substr(dash + 1);
    n.codeEntry = Find(Kind::Pollutant, n.code);
    n.suffixEntry = Find(Kind::Suffix, n.suffix);
    return n;
}

}  // namespace hjcodes
