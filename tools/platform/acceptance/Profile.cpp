/*
 * Turns a JSON test profile into a checked Profile and answers questions about it, such as whether
 * an item is required or how long to wait for hourly history. load_profile reads the file and
 * parses the JSON, then hands over to parse_profile, which first settles the optional "quick"
 * overrides and then checks the result section by section. The helpers share one error list and
 * mostly carry on after a mistake, so a single run can report several. Values that pass are
 * written straight into the Profile, so it may be partly filled when the result is false.
 */
#include "tools/platform/acceptance/Profile.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tools/common/RegularFile.h"
#include "tools/platform/dialogue/RequestCatalog.h"

namespace vantrel::platform::acceptance {

namespace {

// 1 << 20 is 1,048,576 bytes, the size limit load_profile passes to the reader.
constexpr std::size_t kMaxProfileBytes = 1 << 20;

// The closed set of ids that a profile's "items" object may name. An id that is not listed here is
// rejected as unknown, so a new item has to be added before a profile can make it advisory.
const std::vector<std::string> kIds = {
    "frame.framing",      "frame.qn",          "frame.mn",         "frame.st_flag",    "frame.cp",
    "frame.names",        "frame.types",       "frame.flags",      "frame.text",       "frame.datatime",
    "uploads.fields",     "uploads.qn",        "values.format",    "schedule.rtd",     "schedule.minute",
    "schedule.intervals", "history.hour",      "history.day",      "history.range",    "history.packets",
    "stats.avg",          "stats.hour",        "stats.day",        "stats.cou",        "stats.amount",
    "stats.rtd",          "dialogue.requests", "dialogue.order",   "dialogue.subject", "dialogue.notify",
    "dialogue.pause",     "dialogue.ranges",   "dialogue.pw",      "dialogue.mn",      "dialogue.time",
    "resend.retry",       "resend.stop",       "robust.reconnect", "robust.split",     "robust.garbage",
    "robust.badcrc",      "completeness",
};

// The data kinds accepted as keys under "uploads". They are compared as text, so the JSON keys
// must match exactly.
const std::vector<std::string> kUploadCns = {"2011", "2051", "2061", "2031"};
const std::vector<std::string> kFields = {"Rtd", "Avg", "Min", "Max", "Cou", "Flag"};

// Copies j to out only if it passes every test; otherwise out keeps its old value and one error is
// added. The limit is compared with the string's size in bytes, so a UTF-8 character of three
// bytes uses up three of max.
bool segment_text(const nlohmann::json& j, const char* what, std::size_t max, std::string& out,
                  std::vector<std::string>& errors) {
    // The type test must come first, because get_ref throws on a value that is not a string.
    if (!j.is_string() || j.get_ref<const std::string&>().empty() || j.get_ref<const std::string&>().size() > max ||
        !platform::segment_safe(j.get<std::string>())) {
        errors.push_back(std::string(what) + " must be a text of 1 to " + std::to_string(max) +
                         " characters without ; , = & or control characters");
        return false;
    }
    out = j.get<std::string>();
    return true;
}

// A number in [low, high] at key, or the default when the key is absent.
template <typename T>
void number(const nlohmann::json& obj, const char* key, double low, double high, T& out,
            std::vector<std::string>& errors) {
    if (!obj.contains(key)) return;
    const nlohmann::json& v = obj.at(key);
    const bool whole = std::is_integral<T>::value;
    // JSON keeps integers and floats apart, so a whole-number target takes 30 but refuses 30.0,
    // and a boolean is no number at all. isfinite is tested separately because NaN compares false
    // with both bounds and would slip through. Bounds are inclusive.
    if (!v.is_number() || (whole && !v.is_number_integer()) || !std::isfinite(v.get<double>()) ||
        v.get<double>() < low || v.get<double>() > high) {
        errors.push_back(std::string(key) + " must be " + (whole ? "a whole number" : "a number") + " from " +
                         nlohmann::json(low).dump() + " to " + nlohmann::json(high).dump());
        return;
    }
    out = v.get<T>();
}

// Appends to out without clearing it. A bad entry adds an error but does not stop the loop, so the
// good entries around it are still kept. An empty list passes, and duplicates stay.
void string_list(const nlohmann::json& j, const std::string& what, std::vector<std::string>& out,
                 std::vector<std::string>& errors) {
    if (!j.is_array() || j.size() > 200) {
        errors.push_back(what + " must be a list of at most 200 texts");
        return;
    }
    for (const auto& item : j) {
        std::string text;
        if (segment_text(item, what.c_str(), 32, text, errors)) out.push_back(text);
    }
}

}  // namespace

// The reference stays valid while the program runs, but kIds is built during static
// initialization, so another file's static initializers must not rely on it.
const std::vector<std::string>& item_ids() { return kIds; }

// Items are required unless the profile says otherwise: the map holds just the ids that the
// profile listed, and an id not found there counts as required.
bool Profile::is_required(const std::string& item) const {
    auto it = required.find(item);
    return it == required.end() || it->second;
}

bool Profile::has_discharge(const std::string& factor) const {
    return std::find(discharge.begin(), discharge.end(), factor) != discharge.end();
}

// A negative history_wait_s means the profile set none, since parse_profile accepts only 0 or
// more; an explicit 0 therefore means no wait. Without a setting, the wait is 0 if neither hourly
// item is required. Otherwise it covers one hour period plus slack: with a period of 3600 s,
// minute_s 10 and answer_s 5, it is 3600 + 10 + 10 = 3620 s.
double Profile::history_wait() const {
    if (history_wait_s >= 0) return history_wait_s;
    if (!is_required("history.hour") && !is_required("stats.hour")) return 0;
    return hour_period() + minute_s + 2 * answer_s;
}

namespace {

// The keys a profile's "quick" object may change: how fast, not what.
const std::vector<std::string> kQuickKeys = {"time_scale", "tolerances", "steps", "resend"};

// Builds in out the profile that parse_profile will check. The "quick" object is validated even
// when quick is false, so a mistake in it shows up in a normal run too. Asking for quick without
// having the object is an error.
bool with_quick(const nlohmann::json& j, bool quick, nlohmann::json& out, std::vector<std::string>& errors) {
    out = j;
    if (!j.contains("quick")) {
        if (quick) errors.push_back("the profile has no \"quick\" object for --quick");
        return !quick;
    }
    const nlohmann::json& q = j["quick"];
    bool ok = q.is_object();
    if (ok)
        for (auto it = q.begin(); it != q.end(); ++it)
            if (std::find(kQuickKeys.begin(), kQuickKeys.end(), it.key()) == kQuickKeys.end() || !it->is_object())
                ok = false;
    if (!ok) {
        errors.push_back("quick must be an object of time_scale, tolerances, steps and resend objects");
        return false;
    }
    // Removed in both modes, because "quick" is not among the known keys of parse_profile. q still
    // refers to the source j, not to out, so it survives the erase.
    out.erase("quick");
    // A merge patch works key by key at every depth: base tolerances of answer_s 5 and rtd_s 2,
    // patched with rtd_s 1, give answer_s 5 and rtd_s 1. A null inside a section removes that key,
    // which then falls back to its default.
    if (quick) out.merge_patch(q);
    return true;
}

}  // namespace

// Call it with a fresh Profile and an empty error list. Absent keys leave p's fields as they were,
// discharge and requests are appended to, and any error already in the list makes the result
// false.
bool parse_profile(const nlohmann::json& given, Profile& p, std::vector<std::string>& errors, bool quick) {
    if (!given.is_object()) {
        errors.push_back("a profile is a JSON object");
        return false;
    }
    nlohmann::json j;
    if (!with_quick(given, quick, j, errors)) return false;
    // "comment" is accepted here but never read, so a profile can carry a note. Any other unlisted
    // key is an error, which catches misspelled section names.
    static const std::vector<std::string> known = {"version",   "name",         "station",  "time_scale", "intervals",
                                                   "discharge", "uploads",      "requests", "tolerances", "steps",
                                                   "resend",    "time_setting", "items",    "comment"};
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find(known.begin(), known.end(), it.key()) == known.end())
            errors.push_back("unknown key \"" + it.key() + "\"");
    if (!j.contains("version") || !j["version"].is_number_integer() || j["version"].get<long long>() != 1)
        errors.push_back("version must be 1");
    if (j.contains("name")) {
        if (j["name"].is_string() && j["name"].get_ref<const std::string&>().size() <= 200)
            p.name = j["name"].get<std::string>();
        else errors.push_back("name must be a text of at most 200 bytes");
    }
    if (!j.contains("station") || !j["station"].is_object()) {
        errors.push_back("station must be an object with st, mn and pw");
    } else {
        const auto& s = j["station"];
        // keys and targets are parallel arrays: entry k of one belongs to entry k of the other, so
        // both must change together, along with the loop's count of 3.
        const std::pair<const char*, std::size_t> keys[] = {{"st", 2}, {"mn", 24}, {"pw", 6}};
        std::string* targets[] = {&p.st, &p.mn, &p.pw};
        for (int k = 0; k < 3; ++k) {
            const std::string where = std::string("station.") + keys[k].first;
            if (!s.contains(keys[k].first)) errors.push_back(where + " missing");
            else segment_text(s[keys[k].first], where.c_str(), keys[k].second, *targets[k], errors);
        }
        if (s.contains("flag_version")) number(s, "flag_version", 0, 63, p.flag_version, errors);
    }
    if (j.contains("time_scale")) {
        if (!j["time_scale"].is_object()) errors.push_back("time_scale must be an object");
        else number(j["time_scale"], "minute_seconds", 1, 60, p.minute_seconds, errors);
    }
    if (j.contains("intervals")) {
        const auto& i = j["intervals"];
        if (!i.is_object()) {
            errors.push_back("intervals must be an object");
        } else {
            number(i, "RtdInterval", 30, 3600, p.rtd_interval, errors);
            number(i, "MinInterval", 1, 30, p.min_interval, errors);
            // The range check alone would let through 7, which does not divide an hour evenly; all
            // the listed values divide 60. If number() refused the value, p.min_interval still
            // holds its earlier one, and that is what gets tested here.
            static const int allowed[] = {1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30};
            if (std::find(std::begin(allowed), std::end(allowed), p.min_interval) == std::end(allowed))
                errors.push_back("MinInterval must be one of 1 2 3 4 5 6 10 12 15 20 30");
        }
    }
    if (j.contains("discharge")) string_list(j["discharge"], "discharge", p.discharge, errors);
    if (!j.contains("uploads") || !j["uploads"].is_object() || j["uploads"].empty()) {
        errors.push_back("uploads must be an object of data kinds (2011, 2051, 2061, 2031)");
    } else {
        for (auto it = j["uploads"].begin(); it != j["uploads"].end(); ++it) {
            if (std::find(kUploadCns.begin(), kUploadCns.end(), it.key()) == kUploadCns.end()) {
                errors.push_back("uploads: " + it.key() + " is not 2011, 2051, 2061 or 2031");
                continue;
            }
            // The kind is stored even if its lists had errors; the error list is what makes the
            // whole profile fail. The continue statements skip only the bad kind, so later ones
            // are still checked.
            UploadKind kind;
            kind.cn = it.key();
            const std::string where = "uploads." + it.key();
            if (!it->is_object() || !it->contains("factors") || !it->contains("fields")) {
                errors.push_back(where + " must have factors and fields");
                continue;
            }
            string_list((*it)["factors"], where + ".factors", kind.factors, errors);
            string_list((*it)["fields"], where + ".fields", kind.fields, errors);
            for (const auto& f : kind.fields)
                if (std::find(kFields.begin(), kFields.end(), f) == kFields.end())
                    errors.push_back(where + ".fields: " + f + " is not Rtd, Avg, Min, Max, Cou or Flag");
            p.uploads[kind.cn] = kind;
        }
    }
    if (j.contains("requests")) {
        if (!j["requests"].is_array() || j["requests"].size() > 100) {
            errors.push_back("requests must be a list of at most 100");
        } else {
            for (const auto& r : j["requests"]) {
                ProfiledRequest req;
                if (!r.is_object() || !r.contains("line") || !r["line"].is_string()) {
                    errors.push_back("each request needs a line");
                    continue;
                }
                req.line = r["line"].get<std::string>();
                if (r.contains("data")) {
                    if (r["data"].is_string() && r["data"].get_ref<const std::string&>().size() == 4)
                        req.data_cn = r["data"].get<std::string>();
                    else errors.push_back("request " + req.line + ": data must be a CN");
                }
                // A trial parse to catch a bad line before the run starts. Its result is dropped
                // and p keeps the line as text. The identity is fixed rather than taken from p, so
                // a faulty station section does not cause further errors here.
                platform::Request parsed;
                std::string error;
                if (!platform::parse_request(req.line, platform::StationIdentity{"32", "123456", "x"},
                                             std::chrono::system_clock::now(), parsed, error))
                    errors.push_back("request " + req.line + ": " + error);
                p.requests.push_back(req);
            }
        }
    }
    if (j.contains("tolerances")) {
        const auto& t = j["tolerances"];
        if (!t.is_object()) {
            errors.push_back("tolerances must be an object");
        } else {
            number(t, "answer_s", 0.1, 60, p.answer_s, errors);
            number(t, "rtd_s", 0.01, 600, p.rtd_s, errors);
            number(t, "minute_s", 0.01, 600, p.minute_s, errors);
            number(t, "clock_s", 0.1, 600, p.clock_s, errors);
            number(t, "rounding", 0, 1e6, p.rounding, errors);
            number(t, "completeness", 0, 1, p.completeness, errors);
        }
    }
    // Read after intervals, because the outage check that follows compares outage_s with the
    // real-time interval. An outage_s of 0 skips that check; with an interval of 30 s, 30 is
    // refused and 31 passes.
    if (j.contains("steps")) {
        const auto& s = j["steps"];
        if (!s.is_object()) {
            errors.push_back("steps must be an object");
        } else {
            number(s, "observe_s", 1, 3600, p.observe_s, errors);
            number(s, "history_wait_s", 0, 86400, p.history_wait_s, errors);
            number(s, "reconnect_s", 1, 3600, p.reconnect_s, errors);
            number(s, "outage_s", 0, 3600, p.outage_s, errors);
        }
    }
    // An outage no longer than the real-time interval would not miss an upload.
    if (p.outage_s > 0 && p.outage_s <= p.rtd_period())
        errors.push_back("outage_s must be longer than the real-time interval (" + std::to_string(p.rtd_period()) +
                         " s)");
    if (j.contains("resend")) {
        const auto& r = j["resend"];
        if (!r.is_object()) {
            errors.push_back("resend must be an object");
        } else {
            number(r, "OverTime", 1, 99, p.over_time, errors);
            number(r, "ReCount", 1, 99, p.re_count, errors);
        }
    }
    if (j.contains("time_setting")) {
        // The offset may be negative, up to 86400 s, one day, either way.
        if (!j["time_setting"].is_object()) errors.push_back("time_setting must be an object");
        else number(j["time_setting"], "offset_s", -86400, 86400, p.time_offset_s, errors);
    }
    if (j.contains("items")) {
        if (!j["items"].is_object()) {
            errors.push_back("items must be an object of item ids");
        } else {
            // Only ids named here enter p.required: "required" stores true and "advisory" false.
            // The type test precedes the comparison, and a bad entry stores nothing, so
            // is_required() goes on treating that id as required.
            for (auto it = j["items"].begin(); it != j["items"].end(); ++it) {
                if (std::find(kIds.begin(), kIds.end(), it.key()) == kIds.end())
                    errors.push_back("items: unknown item " + it.key());
                else if (!it->is_string() || (*it != "required" && *it != "advisory"))
                    errors.push_back("items." + it.key() + " must be \"required\" or \"advisory\"");
                else p.required[it.key()] = *it == "required";
            }
        }
    }
    return errors.empty();
}

bool load_profile(const std::string& path, Profile& out, std::vector<std::string>& errors, bool quick) {
    std::string text, error;
    if (!common::read_regular_file(path, kMaxProfileBytes, text, error)) {
        errors.push_back(error);
        return false;
    }
    // The last argument turns exceptions off, so malformed text gives a discarded value, tested
    // next, instead of a throw.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        errors.push_back(path + ": not valid JSON");
        return false;
    }
    return parse_profile(j, out, errors, quick);
}

}  // namespace vantrel::platform::acceptance
