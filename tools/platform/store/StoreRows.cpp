#include "tools/platform/store/StoreRows.h"

#include <map>

#include "tools/common/Escape.h"
#include "tools/common/EventClock.h"
#include "tools/common/ItemKey.h"
#include "tools/common/NumberText.h"

namespace vantrel::platform {

using common::Event;
using common::event_json;
using common::event_text;

FrameRow frame_row(const Event& e) {
    FrameRow row;
    row.time = event_text(e, "time");
    row.station = e.value("station", 0);
    row.verdict = event_text(e, "verdict");
    row.reason = event_text(e, "reason");
    row.raw = common::unescape_bytes(event_text(e, "raw"));
    if (const auto f = e.find("fields"); f != e.end() && f->is_object()) {
        row.qn = event_text(*f, "QN");
        row.st = event_text(*f, "ST");
        row.cn = event_text(*f, "CN");
        row.pw = event_text(*f, "PW");
        row.mn = event_text(*f, "MN");
        row.flag = event_text(*f, "Flag");
        row.fields_json = event_json(*f);
    }
    if (const auto w = e.find("warnings"); w != e.end()) row.warnings_json = event_json(*w);
    const auto items = e.find("items");
    if (items == e.end() || !items->is_array()) return row;
    std::string data_time;
    std::map<std::string, std::string> flags;
    for (const auto& item : *items) {
        const std::string key = event_text(item, "key");
        if (key == "DataTime" && data_time.empty()) data_time = event_text(item, "value");
        const common::ItemKey k = common::split_item_key(key);
        if (k.field == "Flag") flags.emplace(k.code, event_text(item, "value"));
    }
    for (const auto& item : *items) {
        const std::string key = event_text(item, "key");
        if (key == "DataTime") continue;
        ItemRow r;
        common::ItemKey k = common::split_item_key(key);
        r.code = std::move(k.code);
        r.field = std::move(k.field);
        r.value = event_text(item, "value");
        if (r.field != "Flag") r.number = common::decimal_number(r.value);
        if (const auto flag = flags.find(r.code); flag != flags.end()) r.flag = flag->second;
        r.data_time = data_time;
        row.items.push_back(std::move(r));
    }
    return row;
}

ExchangeRow exchange_row(const Event& e) {
    ExchangeRow row;
    row.time = event_text(e, "time");
    row.station = e.value("station", 0);
    row.request = event_text(e, "request");
    row.cn = event_text(e, "cn");
    row.qn = event_text(e, "qn");
    row.outcome = event_text(e, "outcome");
    if (const auto l = e.find("latency_ms"); l != e.end() && l->is_number()) row.latency_ms = l->get<double>();
    if (const auto a = e.find("attempts"); a != e.end() && a->is_number_integer()) row.attempts = a->get<long long>();
    row.detail_json = event_json(e);
    return row;
}

std::optional<std::int64_t> data_time_ms(const std::string& t) {
    double seconds = 0;
    // DataTime has whole seconds; 17 digits are a QN's.
    if (t.size() != 14 || !common::parse_local_time(t, seconds)) return std::nullopt;
    return static_cast<std::int64_t>(seconds) * 1000;
}

}  // namespace vantrel::platform
