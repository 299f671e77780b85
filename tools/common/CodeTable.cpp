/*
 * Turns five CSV texts into lookup tables of codes, one map per kind, and answers what an item key
 * of a message means and which unit its value has. build() runs a Loader over the texts in a fixed
 * order: the standard's tables first, then the project's additions and English names, and last the
 * replacement of Chinese unit wording by symbols. A row that cannot be used adds a message to the
 * caller's error list, and loading goes on. Lookups return pointers into the maps, or null for an
 * unknown code.
 */
#include "tools/common/CodeTable.h"

#include <utility>

#include "tools/common/ItemKey.h"

namespace vantrel::common {

// The texts of data/*.csv, generated into the build at configure time.
extern const char* const kBuiltinCodes;
extern const char* const kBuiltinFields;
extern const char* const kBuiltinHeader;
extern const char* const kBuiltinReturns;
extern const char* const kBuiltinProject;

namespace {

// Rows are split at the newline, so with CR LF line ends the CR is left on the last cell. Without
// this, that cell would not compare equal to its plain text.
std::string strip_cr(std::string s) {
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
}

// A hyphen is enough to mark a range, so this may be asked only for tables whose single codes have
// none.
bool is_reserved_range(const std::string& code) { return code.find('-') != std::string::npos; }

// The standard's names of header fields repeat the field: "请求编码QN".
std::string without_suffix(const std::string& name, const std::string& field) {
    // The name must be longer than the field, so a name that is just the field is kept and not cut
    // down to nothing. "请求编码QN" with the field QN becomes "请求编码".
    if (name.size() > field.size() && name.compare(name.size() - field.size(), field.size(), field) == 0)
        return name.substr(0, name.size() - field.size());
    return name;
}

// A field's kind of value from its width in table 4 when the project gives none.
std::string type_from_width(const std::string& width, const std::string& values) {
    // Looked at before the width, because a date and time is written in digits too and would
    // otherwise pass for a number. The prefix test also takes patterns that go on after the
    // seconds.
    if (values.rfind("YYYYMMDDhhmmss", 0) == 0) return "datetime";
    if (!width.empty() && width[0] == 'N') return "number";
    if (!width.empty() && width[0] == 'C') return "text";
    return {};
}

}  // namespace

// Matches the exact lower-case name. On false the caller's kind is left as it was, so it must not
// be read then.
bool kind_from_name(const std::string& name, Kind& kind) {
    static const std::pair<const char*, Kind> kinds[] = {
        {"st", Kind::St},         {"cn", Kind::Cn},         {"pollutant", Kind::Pollutant},
        {"field", Kind::Field},   {"suffix", Kind::Suffix}, {"flag", Kind::Flag},
        {"return", Kind::Return}, {"param", Kind::Param},   {"unit", Kind::Unit}};
    for (const auto& k : kinds)
        if (name == k.first) {
            kind = k.second;
            return true;
        }
    return false;
}

// Splits the text into rows, skipping blank lines and lines that begin with #. Quoted cells may
// hold commas, doubled quotes and line breaks. The number of cells is not checked here, which is
// left to the callers.
std::vector<CsvRow> read_csv(const std::string& text) {
    std::vector<CsvRow> rows;
    std::size_t i = 0;
    int line = 1;
    while (i < text.size()) {
        if (text[i] == '\n' || (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            i += text[i] == '\r' ? 2 : 1;
            ++line;
            continue;
        }
        // Stops in front of the newline, which the branch above then consumes and counts, so the
        // line numbers stay right. A # later in a row is ordinary text.
        if (text[i] == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        CsvRow row;
        // Taken before the cells are read, so a row with line breaks inside quotes is reported at
        // its first line.
        row.line = line;
        std::string cell;
        bool quoted = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quoted) {
                // Inside quotes two quote marks stand for one and do not end the cell: "a ""b"""
                // gives a "b". The second mark is skipped here.
                if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    // A line break inside quotes belongs to the cell, but it still has to be
                    // counted for the rows that follow.
                    if (c == '\n') ++line;
                    cell += c;
                }
            } else if (c == '"' && cell.empty()) {
                // A quote mark opens a quoted cell only at its start. Later in an unquoted cell it
                // is kept as a character.
                quoted = true;
            } else if (c == ',') {
                row.cells.push_back(std::move(cell));
                // The string was moved from, which leaves its content unspecified, so it is
                // cleared before it is filled again.
                cell.clear();
            } else if (c == '\n') {
                // Leaves the newline in place for the outer loop, which consumes it and counts the
                // line.
                break;
            } else {
                cell += c;
            }
        }
        // The last cell has no comma after it and is added here even when empty, so "a," gives two
        // cells and the column counts hold.
        row.cells.push_back(strip_cr(std::move(cell)));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Sorts suffixes by the unit their values take: the factor's concentration unit, its amount unit,
// a unit of the suffix itself, or none. The comparison is exact, so a suffix in other letter case
// has no unit. unit_of() depends on this choice.
UnitKind unit_kind_of(const std::string& suffix) {
    static const char* const concentration[] = {"Rtd",   "Avg",   "Min",  "Max",  "ZsRtd",   "ZsAvg",
                                                "ZsMin", "ZsMax", "Data", "Info", "DayData", "NightData"};
    if (suffix.empty()) return UnitKind::Own;
    if (suffix == "Cou") return UnitKind::Amount;
    if (suffix == "RT") return UnitKind::Own;
    for (const char* s : concentration)
        if (suffix == s) return UnitKind::Concentration;
    return UnitKind::None;  // Flag, EFlag, RS, SampleTime, SN and unknown ones
}

namespace {

// Fills the maps of a table it does not own, one method per text. Later methods look up what
// earlier ones stored, so they must run in the order build() uses. The table and the error list
// must outlive the loader.
class Loader {
public:
    Loader(std::map<std::string, CodeEntry> (&entries)[kKinds], std::vector<std::string>& errors)
        : _entries(entries), _errors(errors) {}

    // Reads the standard's codes. The table number in the first column decides the kind, and the
    // key is the code itself except for the tables that get a prefix.
    void codes(const std::string& text) {
        bool header = true;
        for (const CsvRow& row : read_csv(text)) {
            if (header) {
                header = false;
                continue;
            }
            const std::string where = "hj212-2017-codes.csv line " + std::to_string(row.line) + ": ";
            // Checked before any cell is used, since the code below reads up to the thirteenth
            // without a bounds check.
            if (row.cells.size() != 13) {
                _errors.push_back(where + "13 columns expected, found " + std::to_string(row.cells.size()));
                continue;
            }
            const auto& c = row.cells;
            const std::string& table = c[0];
            const std::string& code = c[1];
            if (code.empty() || c[2].empty()) {
                _errors.push_back(where + "empty code or name");
                continue;
            }
            Kind kind;
            std::string key = code;
            if (table == "5") kind = Kind::St;
            else if (table == "8") kind = Kind::Flag;
            else if (table == "9") kind = Kind::Cn;
            else if (table == "B.1" || table == "B.2" || table == "B.3") kind = Kind::Pollutant;
            else if (table == "B.5" || table == "B.7" || table == "B.10") kind = Kind::Param;
            else if (table == "B.4" || table == "B.6" || table == "B.8" || table == "B.9") {
                kind = Kind::Param;
                // These tables' codes are stored with their table in front, such as B.4:1, so that
                // equal codes of different tables stay apart in the one Param map. A lookup must
                // use the same form.
                key = table + ":" + code;
            } else {
                _errors.push_back(where + "unknown table " + table);
                continue;
            }
            // "1001-1010", "a-b": reserved ranges, no codes.
            if ((kind == Kind::Cn || table == "B.4" || table == "B.6" || table == "B.8" || table == "B.9") &&
                is_reserved_range(code))
                continue;
            auto& entries = _entries[static_cast<int>(kind)];
            const auto found = entries.find(key);
            if (found != entries.end()) {
                // A command may have a row for each direction. The further rows are merged into
                // the first entry and are no duplicates.
                if (kind == Kind::Cn) {
                    add_direction(found->second, c[2], c[11]);
                    continue;
                }
                // Printed twice in the standard, as the row's note says.
                if (c[12].find("printed twice") == std::string::npos)
                    _errors.push_back(where + "duplicate code " + code + " of table " + table);
                continue;
            }
            CodeEntry e;
            e.code = key;
            e.name_zh = c[2];
            // The table prints "--" where there is no value. It is stored as empty, so that later
            // checks for a missing unit work.
            e.old_code = c[3] == "--" ? std::string() : c[3];
            e.unit_zh = c[4] == "--" ? std::string() : c[4];
            e.amount_unit_zh = c[5];
            e.format = c[6];
            e.table = table;
            if (kind == Kind::Pollutant || kind == Kind::Param) e.type = "number";
            if (kind == Kind::Cn) {
                // Cleared so that the first row goes through add_direction() like the later ones,
                // which sets the name when it finds none.
                e.name_zh.clear();
                add_direction(e, c[2], c[11]);
            }
            entries[key] = e;
        }
    }

    void fields(const std::string& text) {
        bool header = true;
        for (const CsvRow& row : read_csv(text)) {
            if (header) {
                header = false;
                continue;
            }
            const std::string where = "hj212-2017-fields.csv line " + std::to_string(row.line) + ": ";
            if (row.cells.size() != 8) {
                _errors.push_back(where + "8 columns expected, found " + std::to_string(row.cells.size()));
                continue;
            }
            const auto& c = row.cells;
            if (c[0] != "4") continue;  // the notation of data types, not fields
            // "xxxxxx-Rtd" is a suffix of a factor's key, "SystemTime" a field.
            const ItemKey key = split_item_key(c[1]);
            // The name before the hyphen is only a placeholder for a factor's code, so
            // "xxxxxx-Rtd" is stored as the suffix Rtd, while a name without a field part is
            // stored whole as a field.
            const Kind kind = key.has_field ? Kind::Suffix : Kind::Field;
            const std::string code = key.has_field ? key.field : key.code;
            auto& entries = _entries[static_cast<int>(kind)];
            if (code.empty() || entries.count(code)) {
                _errors.push_back(where + "empty or duplicate field " + c[1]);
                continue;
            }
            CodeEntry e;
            e.code = code;
            e.name_zh = c[2];
            e.format = c[4] == "--" ? std::string() : c[4];
            e.type = type_from_width(c[4], c[5]);
            e.table = "4";
            entries[code] = e;
        }
    }

    void header(const std::string& text) {
        bool header = true;
        for (const CsvRow& row : read_csv(text)) {
            if (header) {
                header = false;
                continue;
            }
            const std::string where = "hj212-2017-header.csv line " + std::to_string(row.line) + ": ";
            if (row.cells.size() != 10) {
                _errors.push_back(where + "10 columns expected, found " + std::to_string(row.cells.size()));
                continue;
            }
            const auto& c = row.cells;
            // Table 3's fields; the rows of bits and sub-fields describe the one above.
            if (c[0] != "3" || c[1].empty() || c[3] == "bit" || c[3] == "bits") continue;
            auto& entries = _entries[static_cast<int>(Kind::Field)];
            // A field that fields() has already stored keeps its entry, with its format and type,
            // and this is no error. It is why header() runs after fields().
            if (entries.count(c[1])) continue;
            CodeEntry e;
            e.code = c[1];
            e.name_zh = without_suffix(c[2], c[1]);
            e.type = "text";
            e.table = "3";
            entries[c[1]] = e;
        }
    }

    void returns(const std::string& text) {
        bool header = true;
        for (const CsvRow& row : read_csv(text)) {
            if (header) {
                header = false;
                continue;
            }
            const std::string where = "hj212-2017-returns.csv line " + std::to_string(row.line) + ": ";
            if (row.cells.size() != 6 || row.cells[2].empty()) {
                _errors.push_back(where + "6 columns with a code expected");
                continue;
            }
            const auto& c = row.cells;
            // Return codes are keyed by the second and third columns joined with a colon, because
            // the code alone would not tell the groups apart. A lookup needs the same joined form.
            const std::string key = c[1] + ":" + c[2];
            CodeEntry e;
            e.code = key;
            e.name_zh = c[3];
            e.table = c[0];
            _entries[static_cast<int>(Kind::Return)][key] = e;
        }
    }

    // Adds to the standard's entries what they lack, such as English names and types, and brings
    // in the project's own codes. A row must say truly whether it is an addition, which catches
    // mistyped codes.
    void project(const std::string& text) {
        bool header = true;
        for (const CsvRow& row : read_csv(text)) {
            if (header) {
                header = false;
                continue;
            }
            const std::string where = "hj212-codes-project.csv line " + std::to_string(row.line) + ": ";
            const auto& c = row.cells;
            Kind kind;
            if (c.size() != 9) {
                _errors.push_back(where + "9 columns expected, found " + std::to_string(c.size()));
                continue;
            }
            if (!kind_from_name(c[0], kind)) {
                _errors.push_back(where + "unknown kind \"" + c[0] + "\"");
                continue;
            }
            if (c[1].empty()) {
                _errors.push_back(where + "empty code");
                continue;
            }
            auto& entries = _entries[static_cast<int>(kind)];
            // Only the start of the note is compared, so an explanation may follow the word.
            const bool addition = c[8].rfind("addition", 0) == 0;
            auto found = entries.find(c[1]);
            // A unit row maps Chinese wording to a symbol. The symbol is kept in name_en, where
            // symbols() looks for it.
            if (kind == Kind::Unit) {
                if (found != entries.end()) {
                    _errors.push_back(where + "duplicate unit " + c[1]);
                    continue;
                }
                CodeEntry u;
                u.code = u.name_zh = c[1];
                u.name_en = c[3];
                u.table = "project";
                entries[c[1]] = u;
                continue;
            }
            if (found == entries.end() && !addition) {
                _errors.push_back(where + c[0] + " " + c[1] + " is not in the standard's tables; mark it an addition");
                continue;
            }
            if (found != entries.end() && addition) {
                _errors.push_back(where + c[0] + " " + c[1] + " is in the standard's tables, not an addition");
                continue;
            }
            if (found == entries.end()) {
                if (c[2].empty()) {
                    _errors.push_back(where + "an addition needs its Chinese name");
                    continue;
                }
                CodeEntry e;
                e.code = c[1];
                e.name_zh = c[2];
                e.unit_zh = c[4];
                e.amount_unit_zh = c[5];
                // An addition gives its units ready for use, so wording and symbol are the same
                // text here, and symbols() passes it over.
                e.unit = c[4];
                e.amount_unit = c[5];
                e.format = c[6];
                e.table = "project";
                e.addition = true;
                // Points at the new entry, so that the assignments below serve additions and
                // standard codes alike.
                found = entries.emplace(c[1], e).first;
            } else if (!c[2].empty() && c[2] != found->second.name_zh) {
                // The difference is reported and the standard's name stays, but the rest of the
                // row is still applied.
                _errors.push_back(where + c[1] + ": the standard names it " + found->second.name_zh);
            }
            CodeEntry& e = found->second;
            e.name_en = c[3];
            // An empty cell leaves what is there. For a pollutant or parameter with a unit in the
            // standard, symbols() later overwrites this one, so it lasts for entries the standard
            // gives no unit, such as fields.
            if (!c[4].empty()) e.unit = c[4];
            if (!c[7].empty()) e.type = c[7];
        }
    }

    // The symbols of the standard's unit wording.
    void symbols() {
        const auto& units = _entries[static_cast<int>(Kind::Unit)];
        auto symbol = [&](const std::string& zh, const std::string& code) {
            const auto u = units.find(zh);
            if (u != units.end()) return u->second.name_en;
            // The Chinese wording is used in place of the missing symbol, so the value is still
            // shown with a unit.
            _errors.push_back("unit " + zh + " of " + code + " has no symbol in hj212-codes-project.csv");
            return zh;
        };
        for (Kind kind : {Kind::Pollutant, Kind::Param})
            for (auto& entry : _entries[static_cast<int>(kind)]) {
                CodeEntry& e = entry.second;
                if (e.addition) continue;
                if (!e.unit_zh.empty()) e.unit = symbol(e.unit_zh, e.code);
                if (!e.amount_unit_zh.empty()) e.amount_unit = symbol(e.amount_unit_zh, e.code);
            }
    }

private:
    // Merges one direction of a command into its entry. The first name seen stays the main one, an
    // upload's name is also kept separately, and the command types are joined by a slash, with a
    // type already in the text not added again.
    static void add_direction(CodeEntry& e, const std::string& name, const std::string& cmd_type) {
        if (cmd_type == "上传命令") e.upload_name_zh = name;
        if (e.name_zh.empty()) e.name_zh = name;
        if (!cmd_type.empty() && e.cmd_types.find(cmd_type) == std::string::npos)
            e.cmd_types += (e.cmd_types.empty() ? "" : "/") + cmd_type;
    }

    std::map<std::string, CodeEntry> (&_entries)[kKinds];
    std::vector<std::string>& _errors;
};

}  // namespace

// The order is needed: header() yields to what fields() stored, project() compares its rows with
// the standard's entries, and symbols() needs the project's units. The errors are added to the
// caller's list, which is not cleared.
CodeTable CodeTable::build(const Sources& s, std::vector<std::string>& errors) {
    CodeTable table;
    Loader load(table._entries, errors);
    load.codes(s.codes);
    load.fields(s.fields);
    load.header(s.header);
    load.returns(s.returns);
    load.project(s.project);
    load.symbols();
    return table;
}

Sources CodeTable::builtin_sources() {
    return Sources{kBuiltinCodes, kBuiltinFields, kBuiltinHeader, kBuiltinReturns, kBuiltinProject};
}

// The language guarantees that the static is set up once, even with several threads calling for
// the first time. It lives until the program ends, so pointers into it can be kept.
const CodeTable& CodeTable::builtin() {
    // Built once; the files in the repository are checked by the tests, so
    // a row that cannot be taken is simply absent here.
    static const CodeTable table = [] {
        std::vector<std::string> ignored;
        return build(builtin_sources(), ignored);
    }();
    return table;
}

// Looks for the exact key and returns null when there is none. The entry belongs to the table, so
// the pointer must not be used after the table is gone.
const CodeEntry* CodeTable::find(Kind kind, const std::string& code) const {
    const auto& entries = _entries[static_cast<int>(kind)];
    const auto it = entries.find(code);
    return it == entries.end() ? nullptr : &it->second;
}

// Tries the exact code as a pollutant, then as a parameter, and only then the patterns with x, so
// that a code with an entry of its own is never taken for a pattern.
const CodeEntry* CodeTable::find_factor(const std::string& code) const {
    if (const CodeEntry* e = find(Kind::Pollutant, code)) return e;
    if (const CodeEntry* e = find(Kind::Param, code)) return e;
    // The appendix writes a device's number as x: e101xx, i3331x.
    for (std::size_t n = 1; n <= 2 && n < code.size(); ++n) {
        // One x is tried before two, so the narrower pattern wins. i33312 finds i3331x at once,
        // while e10102 fails as e1010x and then finds e101xx. The loop's bound keeps at least one
        // character of the code.
        const std::string pattern = code.substr(0, code.size() - n) + std::string(n, 'x');
        if (const CodeEntry* e = find(Kind::Param, pattern)) return e;
    }
    return nullptr;
}

std::size_t CodeTable::size(Kind kind) const { return _entries[static_cast<int>(kind)].size(); }

const std::map<std::string, CodeEntry>& CodeTable::entries(Kind kind) const { return _entries[static_cast<int>(kind)]; }

// Splits a key such as w01018-Rtd and looks up both halves. Either entry may be null for an
// unknown code, and the texts are still filled in, so the caller can show the key as it came.
ItemName CodeTable::describe(const std::string& key) const {
    ItemName n;
    ItemKey k = split_item_key(key);
    if (!k.has_field) {
        n.code = key;
        // A key without a suffix is tried as a field first, so a field's name wins over a factor
        // with the same code.
        n.code_entry = find(Kind::Field, key);
        if (!n.code_entry) n.code_entry = find_factor(key);
        return n;
    }
    n.code = std::move(k.code);
    n.suffix = std::move(k.field);
    n.code_entry = find_factor(n.code);
    n.suffix_entry = find(Kind::Suffix, n.suffix);
    return n;
}

// Gives the unit by the suffix: the concentration unit for Rtd or Avg, the amount unit for Cou,
// and the suffix's own for RT. An unknown code or suffix gives an empty text.
std::string CodeTable::unit_of(const ItemName& n) const {
    switch (unit_kind_of(n.suffix)) {
    case UnitKind::Concentration:
        return n.code_entry ? n.code_entry->unit : std::string();
    case UnitKind::Amount:
        return n.code_entry ? n.code_entry->amount_unit : std::string();
    // The pointers are compared to learn where the entry came from. A bare factor code such as
    // w01018 also has an entry with a unit, but without a suffix it is not known which of its
    // units applies, so the result is empty.
    case UnitKind::Own:
        // A key without a suffix has a unit only as a field (RtdInterval).
        if (n.suffix.empty())
            return n.code_entry && n.code_entry == find(Kind::Field, n.code) ? n.code_entry->unit : "";
        return n.suffix_entry ? n.suffix_entry->unit : std::string();
    case UnitKind::None:
        break;
    }
    return {};
}

}  // namespace vantrel::common
