/*
 * Turns JSON events into the flat rows of the store. frame_row copies a frame's header fields and
 * splits its items into one row each, with the frame's DataTime and the flag of the same code
 * attached; exchange_row does the same for the outcome of a request. Both read through text(),
 * which makes a missing key an empty string, so incomplete events still give a row.
 */
#include "tools/platform/StoreRows.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>

#include "tools/common/Escape.h"

namespace platform {

namespace {

std::string text(const Event& e, const char* key) {
    const auto it = e.find(key);
    if (it == e.end()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string dump(const Event& e) { return e.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

// Gives a number only if the entire text is one: "12.5" does, "12.5mg" does not.
std::optional<double> whole_number(const std::string& text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    const char first = text[0];
    // strtod would also skip leading blanks and accept "nan" or "inf". A signed "-inf" gets past
    // this test and is stopped by isfinite below.
    if (!(first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9'))) return std::nullopt;
    // Decimal only: strtod would take "0x10" too.
    if (text.find_first_of("xX") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    // strtod sets errno on a range error such as "1e999" but does not clear it on success, so an
    // old value would spoil the test.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

FrameRow frame_row(const Event& e) {
    FrameRow row;
    row.time = text(e, "time");
    row.station = e.value("station", 0);
    row.verdict = text(e, "verdict");
    row.reason = text(e, "reason");
    // The event carries the bytes escaped; the row gets them back as received.
    row.raw = textescape::UnescapeBytes(text(e, "raw"));
    if (const auto f = e.find("fields"); f != e.end() && f->is_object()) {
        row.qn = text(*f, "QN");
        row.st = text(*f, "ST");
        row.cn = text(*f, "CN");
        row.pw = text(*f, "PW");
        row.mn = text(*f, "MN");
        row.flag = text(*f, "Flag");
        row.fields_json = dump(*f);
    }
    if (const auto w = e.find("warnings"); w != e.end()) row.warnings_json = dump(*w);
    const auto items = e.find("items");
    if (items == e.end() || !items->is_array()) return row;
    std::string data_time;
    // Collected in a pass of their own, because a flag or DataTime may come after the values it
    // belongs to.
    std::map<std::string, std::string> flags;
    for (const auto& item : *items) {
        const std::string key = text(item, "key");
        if (key == "DataTime" && data_time.empty()) data_time = text(item, "value");
        // For a repeated flag emplace keeps the first one, just as the first non-empty DataTime
        // wins.
        const std::size_t dash = key.rfind('-');
        if (dash != std::string::npos && key.compare(dash + 1, std::string::npos, "Flag") == 0)
            flags.emplace(key.substr(0, dash), text(item, "value"));
    }
    for (const auto& item : *items) {
        const std::string key = text(item, "key");
        if (key == "DataTime") continue;
        ItemRow r;
        // "w01018-Rtd" with value "12.5" gives code "w01018", field "Rtd" and number 12.5, plus
        // the flag from "w01018-Flag". A key without a dash is all code, with an empty field.
        const std::size_t dash = key.find('-');
        r.code = dash == std::string::npos ? key : key.substr(0, dash);
        r.field = dash == std::string::npos ? std::string() : key.substr(dash + 1);
        r.value = text(item, "value");
        // A flag may be a digit, which must not be taken for a measurement.
        if (r.field != "Flag") r.number = whole_number(r.value);
        if (const auto flag = flags.find(r.code); flag != flags.end()) r.flag = flag->second;
        r.data_time = data_time;
        row.items.push_back(std::move(r));
    }
    return row;
}

ExchangeRow exchange_row(const Event& e) {
    ExchangeRow row;
    row.time = text(e, "time");
    row.station = e.value("station", 0);
    row.request = text(e, "request");
    row.cn = text(e, "cn");
    row.qn = text(e, "qn");
    row.outcome = text(e, "outcome");
    // The types are tested first, so a latency that is not a number, or attempts given as 1.5,
    // leave the row's default in place.
    if (const auto l = e.find("latency_ms"); l != e.end() && l->is_number()) row.latency_ms = l->get<double>();
    if (const auto a = e.find("attempts"); a != e.end() && a->is_number_integer()) row.attempts = a->get<long long>();
    // Keeps the whole event, including keys that have no column of their own.
    row.detail_json = dump(e);
    return row;
}

}  // namespace platform
