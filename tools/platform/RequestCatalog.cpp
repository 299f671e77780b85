/*
 * Holds the table of known requests and builds the data segment for a request line. parse_request
 * looks up the name or CN, sorts the KEY=VALUE items into header overrides and CP parameters,
 * fills in defaults from kNeeded and joins the result without its QN; request_segment puts the QN
 * in front when one is chosen. check_request_params is a separate, stricter test of kinds and
 * ranges that parse_request does not call. The "required" marks in request_kinds and the defaults
 * in kNeeded describe the same parameters and have to agree.
 */
#include "tools/platform/RequestCatalog.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "tools/common/FieldWarnings.h"
#include "tools/platform/QnClock.h"

namespace platform {

namespace {

// Counts the CP items typed on the line. Header overrides and the defaults added afterwards are
// not counted.
constexpr std::size_t kMaxParameters = 64;

// Parameters a request cannot go without, and the default of each.
struct Needed {
    const char* cn;
    const char* key;
    enum Fallback { None, Now, HourAgo, DayAgo, WeekAgo } fallback;
};

// Missing parameters are appended in the order of these rows, so BeginTime stands before EndTime
// when both are left out. None marks a parameter that has no sensible default and makes
// parse_request fail.
const Needed kNeeded[] = {
    {"1012", "SystemTime", Needed::Now},   {"1062", "RtdInterval", Needed::None},
    {"1064", "MinInterval", Needed::None}, {"1000", "OverTime", Needed::None},
    {"1000", "ReCount", Needed::None},     {"2031", "BeginTime", Needed::WeekAgo},
    {"2031", "EndTime", Needed::Now},      {"2051", "BeginTime", Needed::HourAgo},
    {"2051", "EndTime", Needed::Now},      {"2061", "BeginTime", Needed::DayAgo},
    {"2061", "EndTime", Needed::Now},
};

// Lets a four-digit CN that is not in the table be sent all the same.
bool is_cn(const std::string& text) {
    if (text.size() != 4) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Works from the caller's `now`, so both ends of a default period come from the same instant: for
// 2051, EndTime is `now` and BeginTime one hour earlier. None gives an empty text, but
// parse_request reports that case before it gets here.
std::string fallback_value(Needed::Fallback f, std::chrono::system_clock::time_point now) {
    using std::chrono::hours;
    switch (f) {
    case Needed::Now:
        return local_time_text(now);
    case Needed::HourAgo:
        return local_time_text(now - hours(1));
    case Needed::DayAgo:
        return local_time_text(now - hours(24));
    case Needed::WeekAgo:
        return local_time_text(now - hours(24 * 7));
    case Needed::None:
        break;
    }
    return {};
}

}  // namespace

const std::vector<RequestKind>& request_kinds() {
    using P = RequestParam;
    // Not required, because parse_request fills in the times when they are left out. The zero
    // limits mean nothing for a "time", which check_value judges without them.
    const P time_begin{"BeginTime", "time", 0, 0, {}, false};
    const P time_end{"EndTime", "time", 0, 0, {}, false};
    // Built once, at the first call, and not changed afterwards, so the pointers find_request_kind
    // hands out stay valid while the program runs.
    static const std::vector<RequestKind> kinds = {
        {"set-timeout",
         "1000",
         "set time-out and retry count (OverTime, ReCount)",
         "request",
         {P{"OverTime", "int", 1, 99, {}, true}, P{"ReCount", "int", 1, 99, {}, true}}},
        {"get-time", "1011", "get the station's time", "request", {}},
        {"set-time",
         "1012",
         "set the station's time (SystemTime)",
         "request",
         {P{"SystemTime", "time", 0, 0, {}, false}}},
        {"get-rtd-interval", "1061", "get the real-time data interval", "request", {}},
        {"set-rtd-interval",
         "1062",
         "set the real-time data interval (RtdInterval, s)",
         "request",
         {P{"RtdInterval", "int", 30, 3600, {}, true}}},
        {"get-min-interval", "1063", "get the minute data interval", "request", {}},
        {"set-min-interval",
         "1064",
         "set the minute data interval (MinInterval, min)",
         "request",
         {P{"MinInterval", "choice", 0, 0, {"1", "2", "3", "4", "5", "6", "10", "12", "15", "20", "30"}, true}}},
        {"start-rtd", "2011", "start real-time data", "request", {}},
        {"stop-rtd", "2012", "stop real-time data", "notification", {}},
        {"start-status", "2021", "start running status", "request", {}},
        {"stop-status", "2022", "stop running status", "notification", {}},
        {"history-day", "2031", "daily data between BeginTime and EndTime", "request", {time_begin, time_end}},
        {"history-minute", "2051", "minute data between BeginTime and EndTime", "request", {time_begin, time_end}},
        {"history-hour", "2061", "hourly data between BeginTime and EndTime", "request", {time_begin, time_end}},
    };
    return kinds;
}

const RequestKind* find_request_kind(const std::string& name_or_cn) {
    for (const RequestKind& k : request_kinds())
        if (name_or_cn == k.name || name_or_cn == k.cn) return &k;
    return nullptr;
}

namespace {

// Keeps out signs, blanks, fractions and exponents, which strtod would accept for an "int".
bool digits_only(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A stream prints the limits without trailing zeros, "30 to 3600", where std::to_string would give
// "30.000000".
std::string range_text(const RequestParam& p) {
    std::ostringstream out;
    out << p.min << " to " << p.max;
    return out.str();
}

// Picks the rule by the parameter's kind. A kind that matches no branch is treated as text, which
// may be anything but empty when required.
bool check_value(const RequestParam& p, const std::string& value, std::string& error) {
    const std::string what = p.name + "=" + value + ": ";
    if (p.kind == "time") {
        if (value.size() == 14 && fieldcheck::IsRealTime(value)) return true;
        error = what + "a time YYYYMMDDhhmmss wanted";
        return false;
    }
    // Choices are compared as text, so "05" does not match "5".
    if (p.kind == "choice") {
        for (const std::string& c : p.choices)
            if (value == c) return true;
        std::string list;
        for (const std::string& c : p.choices) list += (list.empty() ? "" : ", ") + c;
        error = what + "one of " + list + " wanted";
        return false;
    }
    if (p.kind == "int" || p.kind == "number") {
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        // strtod stops at the first character it cannot use, so "12a" leaves end on the 'a' and
        // fails. An empty value would leave end on the terminator and look complete, hence its own
        // test.
        const bool whole = !value.empty() && end && *end == '\0' && (p.kind == "number" || digits_only(value));
        // Both limits are allowed values: an RtdInterval of 30 or 3600 passes, 29 does not.
        if (!whole || v < p.min || v > p.max) {
            error = what + (p.kind == "int" ? "a whole number from " : "a number from ") + range_text(p) + " wanted";
            return false;
        }
        return true;
    }
    if (value.empty() && p.required) {
        error = what + "a text wanted";
        return false;
    }
    return true;
}

}  // namespace

// Goes through the parameters twice: first each given one must be known and fit its kind, then
// each required one must be among those given. Optional ones may be absent, so a history request
// without times passes and gets its period in parse_request.
bool check_request_params(const RequestKind& kind, const std::vector<std::pair<std::string, std::string>>& given,
                          std::string& error) {
    for (const auto& g : given) {
        // Header overrides are skipped without looking at their values.
        if (g.first == "QN" || g.first == "ST" || g.first == "PW" || g.first == "MN" || g.first == "Flag") continue;
        const RequestParam* param = nullptr;
        for (const RequestParam& p : kind.params)
            if (p.name == g.first) param = &p;
        if (!param) {
            error = std::string(kind.name) + " takes no parameter " + g.first;
            return false;
        }
        if (!check_value(*param, g.second, error)) return false;
    }
    for (const RequestParam& p : kind.params) {
        if (!p.required) continue;
        bool found = false;
        for (const auto& g : given) found = found || g.first == p.name;
        if (!found) {
            error = std::string(kind.name) + " needs " + p.name;
            return false;
        }
    }
    return true;
}

std::string request_name(const std::string& cn) {
    for (const RequestKind& k : request_kinds())
        if (cn == k.cn) return k.name;
    return cn;
}

// On failure `error` is set and `out` keeps its old content, because the result is built in a
// local Request and assigned at the end. Words are split at white space, so a value cannot contain
// a blank.
bool parse_request(const std::string& line, const StationIdentity& identity, std::chrono::system_clock::time_point now,
                   Request& out, std::string& error) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    if (name.empty()) {
        error = "a request needs a name";
        return false;
    }
    Request r;
    for (const RequestKind& k : request_kinds())
        if (name == k.name || name == k.cn) {
            r.name = k.name;
            r.cn = k.cn;
        }
    // Not in the table: "9999" becomes both name and CN, while a misspelt name is refused.
    if (r.cn.empty()) {
        if (!is_cn(name)) {
            error = "unknown request " + name;
            return false;
        }
        r.name = r.cn = name;
    }
    // A copy, so ST, PW and MN overrides apply to this one request.
    StationIdentity header = identity;
    std::string flag = "5";  // protocol version 2017, an answer wanted
    std::vector<std::pair<std::string, std::string>> cp;
    std::string item;
    while (words >> item) {
        // Splits at the first '='. "A=B=C" gives the value "B=C", which segment_safe then refuses;
        // "A=" is accepted with an empty value.
        const std::size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        if (eq == std::string::npos || key.empty() || !segment_safe(key) || !segment_safe(value)) {
            error = "not a KEY=VALUE item: " + item;
            return false;
        }
        // Kept out of the segment, as the QN is put in front by request_segment.
        if (key == "QN") r.qn = value;
        else if (key == "ST") header.st = value;
        else if (key == "PW") header.pw = value;
        else if (key == "MN") header.mn = value;
        else if (key == "Flag") flag = value;
        else if (key == "CN") {
            error = "the CN comes from the request name";
            return false;
        } else if (cp.size() < kMaxParameters) {
            cp.emplace_back(key, value);
        } else {
            error = "more than 64 parameters";
            return false;
        }
    }
    // "set-timeout OverTime=5" fails here for want of ReCount, while "history-day" gains the past
    // week as its period. A parameter already typed is left as it is.
    for (const Needed& n : kNeeded) {
        if (r.cn != n.cn) continue;
        bool given = false;
        for (const auto& p : cp) given = given || p.first == n.key;
        if (given) continue;
        if (n.fallback == Needed::None) {
            error = r.name + " needs " + n.key + "=";
            return false;
        }
        cp.emplace_back(n.key, fallback_value(n.fallback, now));
    }
    // Without parameters the body is empty and the segment ends in "CP=&&&&"; with RtdInterval=60
    // it ends in "CP=&&RtdInterval=60&&".
    std::string body;
    for (const auto& p : cp) body += (body.empty() ? "" : ";") + p.first + "=" + p.second;
    r.segment_without_qn = "ST=" + header.st + ";CN=" + r.cn + ";PW=" + header.pw + ";MN=" + header.mn +
                           ";Flag=" + flag + ";CP=&&" + body + "&&";
    out = r;
    return true;
}

std::string request_segment(const Request& request, const std::string& qn) {
    return "QN=" + qn + ";" + request.segment_without_qn;
}

// The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would otherwise
// count as below 0x20 and be refused. An empty text passes.
bool segment_safe(const std::string& text) {
    for (char c : text)
        if (c == ';' || c == ',' || c == '=' || c == '&' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

}  // namespace platform
