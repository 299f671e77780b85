/*
 * Answers the web view's questions about stored data: a factor's history and a station's
 * completeness as JSON, a report as HTML. Each handler checks its parameters first, then opens the
 * store read-only for this one request, runs the query and formats the result; the connection
 * closes when the handler returns. Failures leave through error_answer, so they are JSON even
 * where success is HTML.
 */
#include "tools/platform/web/WebHistory.h"

#include <chrono>
#include <ctime>
#include <optional>

#include <nlohmann/json.hpp>

#include "tools/common/FrameRecord.h"
#include "tools/platform/monitor/StationsFile.h"
#include "tools/platform/report/HistoryQuery.h"
#include "tools/platform/report/ReportQuery.h"
#include "tools/platform/report/ReportText.h"
#include "tools/platform/store/StoreSchema.h"

namespace vantrel::platform {

namespace {

// The message goes through the JSON library, which escapes quotes and line breaks in it.
WebAnswer error_answer(int status, const std::string& message) {
    return WebAnswer{status, "application/json; charset=utf-8", nlohmann::json{{"error", message}}.dump()};
}

// The one value of a parameter; empty when it is missing or given twice.
std::string param(const WebParams& params, const std::string& name) {
    // A repeated parameter thus counts as missing: mn=A&mn=B gives an empty mn, which the callers'
    // checks refuse, while an optional one falls back to its default.
    if (params.count(name) != 1) return {};
    return params.find(name)->second;
}

// A whole decimal number of at most 15 digits (ms since 1970 until the year 33658).
std::optional<std::int64_t> whole_ms(const std::string& text) {
    // The digit test also refuses signs, blanks and fractions, and the length bound keeps stoll
    // below from overflowing and throwing.
    if (text.empty() || text.size() > 15 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<std::int64_t>(std::stoll(text));
}

// ASCII letters and digits only, 1 to 16 of them. The ranges are spelled out so that the locale
// has no say, as it would with std::isalnum.
bool factor_code(const std::string& code) {
    if (code.empty() || code.size() > 16) return false;
    for (const char c : code) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

WebAnswer history_answer(const std::string& store_path, const WebParams& params) {
    if (store_path.empty()) return error_answer(404, "the platform keeps no store (--db)");
    HistoryRequest r;
    r.mn = param(params, "mn");
    r.code = param(params, "code");
    r.cn = param(params, "cn");
    const auto from = whole_ms(param(params, "from")), to = whole_ms(param(params, "to"));
    // from and to are empty optionals when missing, repeated or malformed, so this one test covers
    // all three before they are dereferenced below.
    if (!valid_mn(r.mn) || !factor_code(r.code) || !from || !to) {
        return error_answer(400, "mn=MN&code=FACTOR&cn=CN&from=MS&to=MS wanted (times in ms since 1970)");
    }
    r.from_ms = *from;
    r.to_ms = *to;
    const std::string points = param(params, "points");
    if (!points.empty()) {
        // whole_ms serves here as a plain number parser. "0" parses and is then refused by the
        // range test; without the parameter, max_points keeps the default of HistoryRequest.
        const auto n = whole_ms(points);
        if (!n || *n < 1 || *n > static_cast<std::int64_t>(kMaxHistoryPoints)) {
            return error_answer(400, "points is 1 to " + std::to_string(kMaxHistoryPoints));
        }
        r.max_points = static_cast<std::size_t>(*n);
    }
    SqlDb db;
    std::string error;
    HistoryResult result;
    // A store that cannot be opened is answered 503, as the request itself was in order; a query
    // that is turned down is answered 400.
    if (!open_store_for_reading(db, store_path, error)) return error_answer(503, error);
    if (!query_history(db, r, result, error)) return error_answer(400, error);
    // Made an array up front so that a history without points is sent as [] and not as null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& p : result.points) {
        list.push_back({{"t", p.t_ms}, {"value", p.value}, {"min", p.min}, {"max", p.max}, {"records", p.records}});
    }
    return WebAnswer{200, "application/json; charset=utf-8",
                     nlohmann::json{{"mn", r.mn},
                                    {"code", r.code},
                                    {"cn", r.cn},
                                    {"from", r.from_ms},
                                    {"to", r.to_ms},
                                    {"records", result.records},
                                    {"bucket_ms", result.bucket_ms},
                                    {"points", list}}
                         .dump()};
}

// The time is handed in by the caller, so the figures can be worked out for a chosen moment;
// report_answer reads the clock itself.
WebAnswer completeness_answer(const std::string& store_path, const WebParams& params, std::int64_t now) {
    if (store_path.empty()) return error_answer(404, "the platform keeps no store (--db)");
    const std::string mn = param(params, "mn"), day = param(params, "day"), month = param(params, "month");
    ReportWindow window;
    // Exactly one of day and month must be given. With only day=2024-05-01 the first test holds
    // and day_window fills window; with both or neither it fails and no window is worked out.
    const bool dated =
        day.empty() != month.empty() && (day.empty() ? month_window(month, window) : day_window(day, window));
    if (!valid_mn(mn) || !dated) return error_answer(400, "mn=MN and day=YYYY-MM-DD or month=YYYY-MM wanted");
    SqlDb db;
    std::string error;
    ReportSummary summary;
    if (!open_store_for_reading(db, store_path, error)) return error_answer(503, error);
    // At this point the parameters are valid and the store is open, so a report that cannot be
    // built is answered 404 with its reason.
    if (!build_report(db, mn, window, {}, std::nullopt, now, summary, error)) return error_answer(404, error);
    // Keyed by cn; as an explicit object it is sent as {} when there are no kinds.
    nlohmann::json kinds = nlohmann::json::object();
    for (const auto& k : summary.completeness) {
        const Completeness& c = k.figures;
        nlohmann::json missing = nlohmann::json::array();
        // Each missing range becomes a two-element array, its first and second value in that
        // order.
        for (const auto& range : c.missing) missing.push_back({range.first, range.second});
        kinds[k.cn] = {{"period_ms", k.period_ms},
                       {"expected", c.expected},
                       {"received", c.received},
                       {"valid", c.valid},
                       {"transmission_rate", c.transmission_rate()},
                       {"valid_rate", c.valid_rate()},
                       {"effective_rate", c.effective_rate()},
                       {"missing", missing},
                       {"missing_more", c.missing_ranges_more}};
    }
    return WebAnswer{
        200, "application/json; charset=utf-8",
        nlohmann::json{{"mn", mn}, {"period", window.label}, {"threshold", summary.threshold}, {"kinds", kinds}}
            .dump()};
}

// Takes the same mn and day or month as completeness_answer, but passes the caller's limits on to
// build_report and gives back a page instead of figures.
WebAnswer report_answer(const std::string& store_path, const WebParams& params, const Limits& limits) {
    if (store_path.empty()) return error_answer(404, "the platform keeps no store (--db)");
    const std::string mn = param(params, "mn"), day = param(params, "day"), month = param(params, "month");
    // Without lang, or with it given twice, the report is in zh; any other value than zh or en is
    // refused below, not replaced.
    const std::string lang = param(params, "lang").empty() ? "zh" : param(params, "lang");
    ReportWindow window;
    const bool dated =
        day.empty() != month.empty() && (day.empty() ? month_window(month, window) : day_window(day, window));
    if (!valid_mn(mn) || !dated || (lang != "zh" && lang != "en")) {
        return error_answer(400, "mn=MN and day=YYYY-MM-DD or month=YYYY-MM wanted, lang=zh or en");
    }
    SqlDb db;
    std::string error;
    ReportSummary summary;
    if (!open_store_for_reading(db, store_path, error)) return error_answer(503, error);
    if (!build_report(db, mn, window, limits, std::nullopt, now_ms(), summary, error)) return error_answer(404, error);
    // By now lang is either "zh" or "en", so the choice below needs no third case.
    return WebAnswer{
        200, "text/html; charset=utf-8",
        report_html(summary, ReportNames{"", common::local_time_text(now_ms(), common::TimeLayout::Seconds)},
                    lang == "en" ? ReportLanguage::En : ReportLanguage::Zh)};
}

}  // namespace vantrel::platform
