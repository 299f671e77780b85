/*
 * Keeps the catalogue of requests and builds the segment of one from a line with a name and
 * KEY=VALUE words. parse_request() splits the line, fills in defaults from kNeeded, checks for
 * required parameters and joins the text; request_segment() then puts a QN in front. A value out
 * of range does not stop parse_request(): check_request_params() refuses one, while range_notes()
 * only reports it from the finished segment. Both judge by param_in_range(), so a change there
 * reaches both.
 */
#include "tools/platform/dialogue/RequestCatalog.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "tools/platform/dialogue/QnClock.h"

namespace vantrel::platform {

namespace {

constexpr std::size_t kMaxParameters = 64;

// Parameters a request cannot go without, and the default of each.
struct Needed {
    const char* cn;
    const char* key;
    enum Fallback { None, Now, HourAgo, DayAgo, WeekAgo } fallback;
};

// None makes parse_request() refuse a request without the parameter; the other fallbacks are
// filled in. has_fallback() reads the same rows, so a fallback added here also changes what
// check_request_params() lets a caller leave out.
const Needed kNeeded[] = {
    {"1012", "SystemTime", Needed::Now},   {"1062", "RtdInterval", Needed::None},
    {"1064", "MinInterval", Needed::None}, {"1000", "OverTime", Needed::None},
    {"1000", "ReCount", Needed::None},     {"2031", "BeginTime", Needed::WeekAgo},
    {"2031", "EndTime", Needed::Now},      {"2051", "BeginTime", Needed::HourAgo},
    {"2051", "EndTime", Needed::Now},      {"2061", "BeginTime", Needed::DayAgo},
    {"2061", "EndTime", Needed::Now},      {"2041", "BeginTime", Needed::WeekAgo},
    {"2041", "EndTime", Needed::Now},
};

bool is_cn(const std::string& text) {
    if (text.size() != 4) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Stream output drops the trailing zeros of a double: 99.0 is written as 99, where std::to_string
// would give 99.000000.
std::string number_text(double n) {
    std::ostringstream out;
    out << n;
    return out.str();
}

bool time_text_valid(const std::string& t) {
    if (t.size() != 14 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    // The length and digit test above has to come first: it keeps substr() inside the text and
    // std::stoi from throwing. at(4) reads the month, at(8) the hour.
    const auto at = [&t](std::size_t pos) { return std::stoi(t.substr(pos, 2)); };
    const int month = at(4), day = at(6), hour = at(8), minute = at(10), second = at(12);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 59;
}

std::string fallback_value(Needed::Fallback f, std::chrono::system_clock::time_point now) {
    using std::chrono::hours;
    switch (f) {
    case Needed::Now:
        return local_time_text(now);
    case Needed::HourAgo:
        return local_time_text(now - hours(1));
    case Needed::DayAgo:
        // These are 24 elapsed hours, so across a change to or from summer time the local text is
        // an hour off the same time yesterday.
        return local_time_text(now - hours(24));
    case Needed::WeekAgo:
        return local_time_text(now - hours(24 * 7));
    case Needed::None:
        break;
    }
    return {};
}

}  // namespace

// Built once on first use and const from then on, so the RequestKind pointers that the lookups
// hand out stay valid while the program runs. A parameter reads name, kind, low, high, choices,
// required; for an int the two numbers bound the value, for a text the second is the longest
// length, with 0 for no limit.
const std::vector<RequestKind>& request_kinds() {
    // Ranges and formats of the standard's data-segment fields: a form built
    // from these offers only what a station has to take.
    static const auto pol = [](bool required) { return RequestParam{"PolId", "text", 0, 0, {}, required}; };
    static const auto time = [](const char* name, bool required) {
        return RequestParam{name, "time", 0, 0, {}, required};
    };
    static const auto whole = [](const char* name, double low, double high) {
        return RequestParam{name, "int", low, high, {}, true};
    };
    static const std::vector<RequestKind> kinds = {
        {"set-timeout",
         "1000",
         "set time-out (OverTime, s) and retry count (ReCount)",
         "request",
         {whole("OverTime", 1, 99), whole("ReCount", 1, 99)}},
        {"get-time", "1011", "get the station's time", "request", {pol(false)}},
        {"set-time", "1012", "set the station's time (SystemTime)", "request", {pol(false), time("SystemTime", true)}},
        {"get-rtd-interval", "1061", "get the real-time data interval", "request", {}},
        {"set-rtd-interval",
         "1062",
         "set the real-time data interval (RtdInterval, s)",
         "request",
         {whole("RtdInterval", 30, 3600)}},
        {"get-min-interval", "1063", "get the minute data interval", "request", {}},
        {"set-min-interval",
         "1064",
         "set the minute data interval (MinInterval, min)",
         "request",
         {RequestParam{"MinInterval", "choice", 0, 0, {"1", "2", "3", "4", "5", "6", "10", "12", "15", "20", "30"}}}},
        {"set-password",
         "1072",
         "set the station's password (NewPW)",
         "request",
         {RequestParam{"NewPW", "text", 0, 6, {}, true}}},
        {"start-rtd", "2011", "start real-time data", "request", {}},
        {"stop-rtd", "2012", "stop real-time data", "notification", {}},
        {"start-status", "2021", "start running status", "request", {}},
        {"stop-status", "2022", "stop running status", "notification", {}},
        {"history-day",
         "2031",
         "daily data between BeginTime and EndTime",
         "request",
         {time("BeginTime", true), time("EndTime", true)}},
        {"history-runtime",
         "2041",
         "daily running times of the devices between BeginTime and EndTime",
         "request",
         {time("BeginTime", true), time("EndTime", true)}},
        {"history-minute",
         "2051",
         "minute data between BeginTime and EndTime",
         "request",
         {time("BeginTime", true), time("EndTime", true)}},
        {"history-hour",
         "2061",
         "hourly data between BeginTime and EndTime",
         "request",
         {time("BeginTime", true), time("EndTime", true)}},
        {"calibrate", "3011", "zero and span calibration of an instrument (PolId)", "request", {pol(true)}},
        {"sample-now", "3012", "take a sample now (PolId)", "request", {pol(true)}},
        {"start-cleaning", "3013", "start cleaning or blow-back (PolId)", "request", {pol(true)}},
        {"compare-sample", "3014", "take a comparison sample (PolId)", "request", {pol(true)}},
        {"keep-sample", "3015", "keep a sample of an exceedance", "request", {pol(false)}},
        {"set-sample-period",
         "3016",
         "set the sampling period (CstartTime hhmmss, CTime h)",
         "request",
         {pol(true), RequestParam{"CstartTime", "text", 0, 6, {}, true}, whole("CTime", 1, 24)}},
        {"get-sample-period", "3017", "get the sampling period", "request", {pol(true)}},
        {"get-sample-time", "3018", "get the time a sample takes (Stime, min)", "request", {pol(true)}},
        {"get-device-id", "3019", "get an instrument's unique identifier (xxxxxx-SN)", "request", {pol(true)}},
        {"get-info",
         "3020",
         "get on-site information (InfoId, an i-code)",
         "request",
         {pol(true), RequestParam{"InfoId", "text", 0, 6, {}, true}, time("BeginTime", false), time("EndTime", false)}},
        {"set-info",
         "3021",
         "set on-site parameters (InfoId and its value, Info)",
         "request",
         {pol(true), RequestParam{"InfoId", "text", 0, 6, {}, true}, RequestParam{"Info", "text", 0, 0, {}, true}}},
    };
    return kinds;
}

// Looks by CN only, where find_request_kind() also takes the name. Null for a CN outside the
// table, which parse_request() allows.
const RequestKind* request_kind(const std::string& cn) {
    for (const RequestKind& k : request_kinds())
        if (cn == k.cn) return &k;
    return nullptr;
}

bool param_in_range(const RequestParam& param, const std::string& value, std::string& reason) {
    if (param.kind == "int" || param.kind == "number") {
        char* end = nullptr;
        // end stays null for an empty value and otherwise points behind the last character read,
        // so "5x" leaves it on the x and is refused.
        const double n = value.empty() ? 0 : std::strtod(value.c_str(), &end);
        // strtod also reads 1e1, +5 and 5.0; for an int only plain digits pass.
        const bool whole = param.kind == "number" || value.find_first_not_of("0123456789") == std::string::npos;
        // The range is a negated test so that NaN, which fails both comparisons, is refused for a
        // number as well.
        if (value.empty() || end == nullptr || *end != '\0' || !whole || !(n >= param.min && n <= param.max)) {
            reason = param.name + " must be " + (param.kind == "int" ? "a whole number" : "a number") + " from " +
                     number_text(param.min) + " to " + number_text(param.max);
            return false;
        }
    } else if (param.kind == "time") {
        if (!time_text_valid(value)) {
            reason = param.name + " must be a time YYYYMMDDhhmmss";
            return false;
        }
    } else if (param.kind == "choice") {
        for (const std::string& c : param.choices)
            if (value == c) return true;
        reason = param.name + " must be one of";
        for (const std::string& c : param.choices) reason += " " + c;
        return false;
    } else if (param.max > 0 && value.size() > static_cast<std::size_t>(param.max)) {
        reason = param.name + " has at most " + number_text(param.max) + " characters";
        return false;
    }
    return true;
}

namespace {

// A parameter the request line may leave out: parse_request fills it in.
bool has_fallback(const char* cn, const std::string& key) {
    // The std::string on one side makes this compare the text, not two addresses.
    for (const Needed& n : kNeeded)
        if (n.cn == std::string(cn) && key == n.key) return n.fallback != Needed::None;
    return false;
}

}  // namespace

const RequestKind* find_request_kind(const std::string& name_or_cn) {
    for (const RequestKind& k : request_kinds())
        if (name_or_cn == k.name || name_or_cn == k.cn) return &k;
    return nullptr;
}

// Refuses the first item that the request does not know or whose value is out of range, then the
// first required parameter that is neither given nor has a fallback. So history-hour passes with
// no times, while start-cleaning without PolId fails.
bool check_request_params(const RequestKind& kind, const std::vector<std::pair<std::string, std::string>>& given,
                          std::string& error) {
    for (const auto& g : given) {
        // parse_request() puts these into the segment's header or the request's QN, not among the
        // CP parameters. CN is not in this list, so it is refused as unknown.
        if (g.first == "QN" || g.first == "ST" || g.first == "PW" || g.first == "MN" || g.first == "Flag") continue;
        const RequestParam* param = nullptr;
        for (const RequestParam& p : kind.params)
            if (p.name == g.first) param = &p;
        if (!param) {
            error = std::string(kind.name) + " takes no parameter " + g.first;
            return false;
        }
        std::string reason;
        if (!param_in_range(*param, g.second, reason)) {
            error = g.first + "=" + g.second + ": " + reason;
            return false;
        }
    }
    for (const RequestParam& p : kind.params) {
        if (!p.required || has_fallback(kind.cn, p.name)) continue;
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

// `out` is written only at the very end, so a refused line leaves it as it was. The order of the
// steps counts: defaults are added before the check for required parameters, and the renaming for
// 3021 comes after it, since that check looks for the name Info.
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
    // Four digits that are no known CN still make a request, such as 9999 with both name and CN
    // 9999; without a catalogue entry its parameters are not checked for presence.
    if (r.cn.empty()) {
        if (!is_cn(name)) {
            error = "unknown request " + name;
            return false;
        }
        r.name = r.cn = name;
    }
    StationIdentity header = identity;
    std::string flag = "5";  // protocol version 2017, an answer wanted
    std::vector<std::pair<std::string, std::string>> cp;
    std::string item;
    while (words >> item) {
        const std::size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
        // An empty value passes, as in "PolId=", but a second = does not: A=B=C gives the value
        // B=C, which segment_safe() refuses.
        if (eq == std::string::npos || key.empty() || !segment_safe(key) || !segment_safe(value)) {
            error = "not a KEY=VALUE item: " + item;
            return false;
        }
        // A repeated header field takes its last value, while a repeated parameter stays in cp
        // twice. The limit of 64 counts the CP parameters alone.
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
    for (const Needed& n : kNeeded) {
        if (r.cn != n.cn) continue;
        bool given = false;
        for (const auto& p : cp) given = given || p.first == n.key;
        if (given) continue;
        if (n.fallback == Needed::None) {
            error = r.name + " needs " + n.key + "=";
            return false;
        }
        // Goes behind the items given on the line. The time counts back from now, not from an
        // EndTime that was given.
        cp.emplace_back(n.key, fallback_value(n.fallback, now));
    }
    // The catalogue may ask for more than kNeeded does: start-cleaning has no row there, so its
    // missing PolId is caught at this point.
    if (const RequestKind* kind = request_kind(r.cn))
        for (const RequestParam& param : kind->params) {
            bool given = false;
            for (const auto& p : cp) given = given || p.first == param.name;
            if (param.required && !given) {
                error = r.name + " needs " + param.name + "=";
                return false;
            }
        }
    if (r.cn == "3021") {
        // The value goes under its information code, as "<InfoId>-Info".
        std::string info_id;
        // InfoId=i00001 with Info=5 becomes InfoId=i00001;i00001-Info=5. The code is looked up in
        // a loop of its own because Info may stand before InfoId; of several, the last one counts.
        for (const auto& p : cp)
            if (p.first == "InfoId") info_id = p.second;
        for (auto& p : cp)
            if (p.first == "Info" && !info_id.empty()) p.first = info_id + "-Info";
    }
    std::string body;
    for (const auto& p : cp) body += (body.empty() ? "" : ";") + p.first + "=" + p.second;
    // The QN is left out so that request_segment() can put any QN in front of the same text; one
    // typed on the line is kept in r.qn.
    r.segment_without_qn = "ST=" + header.st + ";CN=" + r.cn + ";PW=" + header.pw + ";MN=" + header.mn +
                           ";Flag=" + flag + ";CP=&&" + body + "&&";
    out = r;
    return true;
}

// Reads the parameters back from the finished segment, so filled-in defaults are judged too. The
// "<InfoId>-Info" item of 3021 matches no catalogue name and is passed over.
std::vector<std::string> range_notes(const Request& request) {
    std::vector<std::string> notes;
    const RequestKind* kind = request_kind(request.cn);
    const std::size_t cp = request.segment_without_qn.find(";CP=&&");
    if (kind == nullptr || cp == std::string::npos) return notes;
    // ";CP=&&" is 6 characters long. Without parameters the text ends in &&&&, the last && starts
    // right at begin, and the length comes to 0.
    const std::size_t begin = cp + 6;
    const std::size_t end = request.segment_without_qn.rfind("&&");
    std::istringstream items(request.segment_without_qn.substr(begin, end > begin ? end - begin : 0));
    std::string item;
    while (std::getline(items, item, ';')) {
        const std::size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        for (const RequestParam& param : kind->params) {
            std::string reason;
            if (param.name == key && !param_in_range(param, eq == std::string::npos ? "" : item.substr(eq + 1), reason))
                notes.push_back(reason);
        }
    }
    return notes;
}

std::string request_segment(const Request& request, const std::string& qn) {
    return "QN=" + qn + ";" + request.segment_without_qn;
}

// Empty text passes, so callers test for an empty key themselves. The cast keeps bytes from 0x80
// up, as in UTF-8 text, from counting as control characters where char is signed.
bool segment_safe(const std::string& text) {
    for (char c : text)
        if (c == ';' || c == ',' || c == '=' || c == '&' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

}  // namespace vantrel::platform
