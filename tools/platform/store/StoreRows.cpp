/*
 * Maps frames and exchange events to plain rows without touching the database. A frame given as an
 * event is first turned back into its record, so both frame_row forms share one mapping.
 */
#include "tools/platform/store/StoreRows.h"

#include <map>

#include "tools/common/FrameVerdict.h"

namespace vantrel::platform {

using common::Event;
using common::event_json;
using common::event_text;

FrameRow frame_row(const common::FrameRecord& frame, int station, std::string time) {
    FrameRow row;
    row.time = std::move(time);
    row.station = station;
    row.verdict = common::verdict_name(frame.verdict());
    row.reason = frame.reason();
    row.raw = frame.bytes;
    // A frame whose length field does not fit has no segment to show.
    if (!frame.description.segment_known) return row;
    // Up to here the row has what a frame with a bad length still offers: its raw bytes, verdict
    // and reason.
    row.qn = frame.qn;
    row.st = frame.st;
    row.cn = frame.cn;
    row.pw = frame.pw;
    row.mn = frame.mn;
    row.flag = frame.flag_text;
    row.fields_json = event_json(common::items_object(frame.segment().fields));
    row.warnings_json = event_json(Event(frame.description.warnings));
    // The first flag of a code goes with each of its items.
    std::map<std::string, std::string> flags;
    // Needs a pass of its own, because a Flag may come after the items it belongs to; emplace
    // keeps the first of several.
    for (const common::RecordItem& item : frame.items)
        if (item.field == "Flag") flags.emplace(item.code, item.value);
    row.items.reserve(frame.items.size());
    for (const common::RecordItem& item : frame.items) {
        // The DataTime is no item row; it goes into `data_time` of each of the others.
        if (item.key == "DataTime") continue;
        ItemRow r;
        r.code = item.code;
        r.field = item.field;
        r.value = item.value;
        // A flag such as "1" is a mark and no quantity, so it gets no number.
        if (r.field != "Flag") r.number = item.number;
        if (const auto flag = flags.find(r.code); flag != flags.end()) r.flag = flag->second;
        r.data_time = frame.data_time;
        row.items.push_back(std::move(r));
    }
    return row;
}

FrameRow frame_row(const Event& e) { return frame_row(*frame_record(e), e.value("station", 0), event_text(e, "time")); }

ExchangeRow exchange_row(const Event& e) {
    ExchangeRow row;
    row.time = event_text(e, "time");
    row.station = e.value("station", 0);
    row.request = event_text(e, "request");
    row.cn = event_text(e, "cn");
    row.qn = event_text(e, "qn");
    row.outcome = event_text(e, "outcome");
    // The type is tested first, as converting a JSON null to a number would throw; the latency
    // then stays empty.
    if (const auto l = e.find("latency_ms"); l != e.end() && l->is_number()) row.latency_ms = l->get<double>();
    if (const auto a = e.find("attempts"); a != e.end() && a->is_number_integer()) row.attempts = a->get<long long>();
    // The whole event is kept too, including members without a column.
    row.detail_json = event_json(e);
    return row;
}

}  // namespace vantrel::platform
