/*
 * Reads a text file of "[MN]" sections with "key = value" lines into station entries.
 * parse_stations_file() cuts the text into numbered lines and hands them to one Parser, which
 * remembers the current station, the MNs seen and the keys given so far. A section line adds an
 * entry, and the fields after it go into the last one added, so lines must come in file order. The
 * first bad line stops the parse with path, line number and reason.
 */
#include "tools/platform/monitor/StationsFile.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "tools/common/NumberText.h"
#include "tools/common/RegularFile.h"

namespace vantrel::platform {

namespace {

std::string trimmed(const std::string& text) {
    // The \r is there for files with CRLF line ends, as lines are cut at \n alone.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A value up to a " ;" or " #" comment: a ';' or '#' inside a name stays.
std::string without_comment(const std::string& value) {
    // Starts at 1 because a marker needs a blank before it: "North ; old" gives "North", while
    // "A;B" and a leading "#5" stay whole.
    for (std::size_t i = 1; i < value.size(); ++i) {
        if ((value[i] == ';' || value[i] == '#') && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
            return trimmed(value.substr(0, i));
        }
    }
    return value;
}

bool whole_number_in(const std::string& value, long low, long high, int& out) {
    // Digits alone are let through, so "-5", "+5" and "1.5" fail here. The unsigned char matters:
    // isdigit is undefined for negative values other than EOF.
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return false;
    }
    const auto number = common::short_integer(value);
    if (!number || *number < low || *number > high) return false;
    out = static_cast<int>(*number);
    return true;
}

// The text fields: printable, no control bytes, and short enough to show.
bool plain_text(const std::string& value, std::size_t max_bytes) {
    // Bytes from 0x80 up pass, so UTF-8 names are accepted. As a signed char they would be
    // negative and count as below 0x20.
    return value.size() <= max_bytes &&
           std::none_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Holds references to the path, the result and the error, so these must outlive it. One parser
// serves one file, since _seen has to span all its sections.
class Parser {
public:
    Parser(const std::string& path, StationsFile& out, std::string& error) : _path(path), _out(out), _error(error) {}

    bool line(const std::string& raw, int number) {
        _line = number;
        const std::string text = trimmed(raw);
        if (text.empty() || text[0] == '#' || text[0] == ';') return true;
        if (text.front() == '[') return section(text);
        const auto equals = text.find('=');
        // The first '=' splits the line, so a value may hold more of them; pw forbids them by its
        // own check.
        if (equals == std::string::npos) return fail("expected \"key = value\" or \"[MN]\"");
        // field() writes to stations.back(), which needs at least one station.
        if (_out.stations.empty()) return fail("\"" + trimmed(text.substr(0, equals)) + "\" before the first \"[MN]\"");
        return field(trimmed(text.substr(0, equals)), without_comment(trimmed(text.substr(equals + 1))));
    }

private:
    bool section(const std::string& text) {
        // This also turns away a lone "[", so the text has both brackets and size() - 2 below
        // cannot wrap around. A comment after the "]" fails here too.
        if (text.back() != ']') return fail("a station's line is \"[MN]\"");
        const std::string mn = trimmed(text.substr(1, text.size() - 2));
        if (!valid_mn(mn)) return fail("\"" + mn + "\" is no MN (1 to 24 letters and digits)");
        if (!_seen.insert(mn).second) return fail("station " + mn + " is given twice");
        StationEntry entry;
        entry.mn = mn;
        entry.line = _line;
        _out.stations.push_back(entry);
        // Keys may be given once per station, so a new section starts afresh.
        _keys.clear();
        return true;
    }

    bool field(const std::string& key, const std::string& value) {
        if (!_keys.insert(key).second) return fail("\"" + key + "\" is given twice for this station");
        StationEntry& s = _out.stations.back();
        if (key == "name" || key == "area") {
            if (!plain_text(value, 200)) return fail(key + " must be one line of at most 200 bytes");
            (key == "name" ? s.name : s.area) = value;
            return true;
        }
        if (key == "st") {
            int st = 0;
            // The length check refuses "5" but takes "05", and the text itself is stored, which
            // keeps the leading zero.
            if (value.size() != 2 || !whole_number_in(value, 0, 99, st)) return fail("st is two digits (31, 32, ...)");
            s.st = value;
            return true;
        }
        if (key == "pw") {
            if (value.empty() || value.size() > 6 || !plain_text(value, 6) ||
                value.find_first_of(";,=&") != std::string::npos) {
                return fail("pw is 1 to 6 characters without ; , = or &");
            }
            s.pw = value;
            return true;
        }
        if (key == "rtd_interval") {
            int seconds = 0;
            if (!whole_number_in(value, 30, 3600, seconds))
                return fail("rtd_interval is whole seconds from 30 to 3600");
            s.rtd_interval_s = seconds;
            return true;
        }
        if (key == "min_interval") {
            int minutes = 0;
            // The range alone is not enough: 7 is within 1 to 30 but is not in the list of
            // valid_min_interval().
            if (!whole_number_in(value, 1, 30, minutes) || !valid_min_interval(minutes)) {
                return fail("min_interval is 1, 2, 3, 4, 5, 6, 10, 12, 15, 20 or 30 (minutes)");
            }
            s.min_interval_min = minutes;
            return true;
        }
        return fail("unknown key \"" + key + "\" (name, st, area, pw, rtd_interval, min_interval)");
    }

    bool fail(const std::string& reason) {
        _error = _path + ":" + std::to_string(_line) + ": " + reason;
        return false;
    }

    const std::string& _path;
    StationsFile& _out;
    std::string& _error;
    int _line = 0;
    std::set<std::string> _seen;
    std::set<std::string> _keys;
};

}  // namespace

const StationEntry* StationsFile::find(const std::string& mn) const {
    for (const auto& s : stations) {
        if (s.mn == mn) return &s;
    }
    return nullptr;
}

// Length is checked in bytes, and the empty string is refused.
bool valid_mn(const std::string& mn) {
    return !mn.empty() && mn.size() <= 24 &&
           std::all_of(mn.begin(), mn.end(), [](unsigned char c) { return std::isalnum(c); });
}

bool valid_min_interval(int minutes) {
    // These are the divisors of 60 up to 30, so the periods fill an hour evenly.
    static const int allowed[] = {1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30};
    return std::find(std::begin(allowed), std::end(allowed), minutes) != std::end(allowed);
}

bool parse_stations_file(const std::string& text, const std::string& path, StationsFile& out, std::string& error) {
    // Cleared first, so after a failure out holds the stations read before the bad line, not older
    // content.
    out = StationsFile{};
    Parser parser(path, out, error);
    int number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        // The last line may lack its newline. Empty text skips the loop and is a valid file
        // without stations.
        if (end == std::string::npos) end = text.size();
        ++number;
        std::string line = text.substr(at, end - at);
        // Left in place, it would hide the "[" or "#" that line() looks for at the start.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // a BOM from an editor
        if (line.find('\0') != std::string::npos) {
            error = path + ":" + std::to_string(number) + ": a NUL byte: not a text file";
            return false;
        }
        if (!parser.line(line, number)) return false;
        at = end + 1;
    }
    return true;
}

// A failed read returns before out is cleared, so it keeps its former content, unlike after a
// failed parse.
bool load_stations_file(const std::string& path, StationsFile& out, std::string& error) {
    std::string text;
    if (!common::read_regular_file(path, kMaxStationsFileBytes, text, error)) return false;
    return parse_stations_file(text, path, out, error);
}

}  // namespace vantrel::platform
