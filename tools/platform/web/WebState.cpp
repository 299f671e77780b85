/*
 * Keeps the live picture of the connected stations in memory and turns each event into a JSON
 * message for the browsers. Events enter through observe, which updates the station, its factor
 * records, limit checks, alarms and logs, and returns the message; the read methods build JSON
 * snapshots from the same state. Those entry points lock _mutex, which is not recursive, while the
 * helpers they call expect it held and must not lock it again. Growth is bounded by the k... caps,
 * mostly by dropping the oldest entry. Request events have to arrive before the frames that answer
 * them, or those answers are taken for uploads.
 */
#include "tools/platform/web/WebState.h"

#include <algorithm>

#include <iterator>

#include "tools/common/CodeTable.h"
#include "tools/common/Escape.h"
#include "tools/common/FrameDescription.h"
#include "tools/common/NumberText.h"

namespace vantrel::platform {

using common::Event;
using common::event_text;

namespace {

// The data kinds the view keeps apart, and the seconds between uploads of
// those whose period the standard fixes.
bool is_data_kind(const std::string& cn) {
    // A frame of another kind still reaches the latest values and the plain series in on_frame,
    // but gets no factor records, limit checks or upload times.
    return cn == "2011" || cn == "2051" || cn == "2061" || cn == "2031" || cn == "2021" || cn == "2041";
}

// Narrower than is_data_kind: 2011 and 2021 are missing, so an answer of those kinds is recognised
// only by its QN, not by an open request.
bool is_history_request(const std::string& cn) { return cn == "2031" || cn == "2041" || cn == "2051" || cn == "2061"; }

// Seconds; 0 means no fixed period, and then station_json reports an upload as overdue only if an
// interval was declared for that kind.
double fixed_period(const std::string& cn) {
    if (cn == "2061") return 3600;
    if (cn == "2031" || cn == "2041") return 86400;
    return 0;
}

// Appends first and trims after, so the newest value survives and the oldest goes. The value is
// taken by copy and moved in, which lets a caller go on using its own object, as observe does with
// the summary it also sends.
template <typename T>
void keep_last(std::deque<T>& q, T value, std::size_t cap) {
    q.push_back(std::move(value));
    while (q.size() > cap) q.pop_front();
}

// A treatment device (SB1, SB2, ...: its running state SBxxx-RS and running
// time SBxxx-RT), which the code table does not name.
bool is_device_code(const std::string& code) {
    // Needs at least one digit after SB: "SB1" and "SB12" pass, "SB" and "SB1a" do not.
    if (code.size() < 3 || code.compare(0, 2, "SB") != 0) return false;
    for (std::size_t i = 2; i < code.size(); ++i)
        if (code[i] < '0' || code[i] > '9') return false;
    return true;
}

// A frame as the log shows it: no bulky raw bytes unless it was rejected.
Event frame_summary(int station, const std::string& time, const common::FrameRecord& r) {
    // Shared by received and sent frames, so both look alike in the log. Fields and warnings
    // appear only if the segment could be found, and raw is escaped before it is cut, so 2048
    // counts escaped characters and not frame bytes.
    Event f{{"station", station}, {"time", time}, {"verdict", common::verdict_name(r.verdict())}};
    if (!r.reason().empty()) f["reason"] = r.reason();
    if (r.description.segment_known) {
        f["fields"] = common::items_object(r.segment().fields);
        common::add_code_name(r.segment(), "CN", common::Kind::Cn, common::CodeTable::builtin(), "cn_name", f);
        f["warnings"] = r.description.warnings;
    }
    if (!r.qn.empty()) f["qn"] = r.qn;
    // The frame itself, for the log's decode on click (the log keeps 200).
    f["raw"] = common::escape_bytes(r.bytes).substr(0, 2048);
    return f;
}

// The last item of that key, as an object of the items keeps it.
const common::RecordItem* last_item(const common::FrameRecord& r, const char* key) {
    // The pointer goes into r.items, so it holds only as long as the record does. The loop runs on
    // after a match, because a repeated key must give its last value; null means the key is
    // absent.
    const common::RecordItem* found = nullptr;
    for (const common::RecordItem& item : r.items)
        if (item.key == key) found = &item;
    return found;
}

}  // namespace

// Takes the lock once for the whole event, so a reader sees the state before it or after it, not
// halfway. An unknown event, or a frame or disconnect of a station not in the map, gives back an
// empty object: there is nothing to tell the browsers.
Event WebState::observe(const Event& e, std::int64_t now_ms, const common::FrameRecordPtr& frame) {
    const std::string kind = event_text(e, "event");
    const int id = e.value("station", 0);
    std::lock_guard<std::mutex> lock(_mutex);
    Event message = Event::object();
    if (kind == "connect") {
        Station& s = _stations[id];
        s.id = id;
        s.peer = event_text(e, "peer");
        s.since = event_text(e, "time");
        forget_old_stations();
        message = {{"type", "station"}, {"station", station_json(s, now_ms)}};
    } else if (kind == "disconnect") {
        const auto it = _stations.find(id);
        // The entry stays in the map after a disconnect, marked by gone. The page can go on
        // showing its data, and adopt_earlier can hand that data to the next connection with the
        // same MN.
        if (it == _stations.end()) return message;
        it->second.gone = event_text(e, "reason");
        it->second.gone_time = event_text(e, "time");
        message = {{"type", "station"}, {"station", station_json(it->second, now_ms)}};
    } else if (kind == "sent") {
        // What the platform wrote to a station, beside what it received.
        const std::string bytes = common::unescape_bytes(event_text(e, "raw"));
        // Our own bytes go through the same parser as received ones to get the same summary. No
        // station is looked up and neither ok nor rejected counts, as those describe what the
        // station sent.
        const common::FrameRecord sent = common::make_frame_record(bytes, common::CodeTable::builtin(), {});
        Event summary = frame_summary(id, event_text(e, "time"), sent);
        summary["direction"] = "sent";
        keep_last(_frames, summary, kFramesKept);
        message = {{"type", "frame"}, {"frame", summary}};
    } else if (kind == "frame") {
        const auto it = _stations.find(id);
        if (it == _stations.end()) return message;
        // Uses the record the caller already parsed, and builds one from the event only when none
        // was passed.
        on_frame(it->second, frame ? *frame : *frame_record(e), event_text(e, "time"), now_ms, message);
    } else if (kind == "request") {
        const auto it = _stations.find(id);
        if (it != _stations.end() && e.contains("qn")) {
            // Remembers what was asked, so that on_data can tell an answer from an upload: by QN
            // for the recent requests, and by kind for history requests until their exchange event
            // closes them.
            keep_last(it->second.request_qns, event_text(e, "qn"), kRequestQnsKept);
            const std::string cn = event_text(e, "cn");
            if (is_history_request(cn)) it->second.history_open[cn] = event_text(e, "qn");
        }
        Event x = e;
        x.erase("data");
        message = {{"type", kind}, {kind, x}};
    } else if (kind == "exchange") {
        const auto it = _stations.find(id);
        // The exchange is over, so later frames of this kind count as uploads again unless their
        // QN is still among the remembered ones.
        if (it != _stations.end()) it->second.history_open.erase(event_text(e, "cn"));
        Event x = e;
        x.erase("data");
        // Only the copy without data is kept and sent; the event the caller passed in is left as
        // it was.
        keep_last(_exchanges, x, kExchangesKept);
        message = {{"type", kind}, {kind, x}};
    } else if (kind == "acceptance" || kind == "acceptance_wait" || kind == "acceptance_item" ||
               kind == "acceptance_done") {
        on_acceptance(kind, e);
        message = {{"type", "acceptance"}, {"acceptance", _acceptance}};
    } else if (kind == "warning" || kind == "error") {
        message = {{"type", "notice"}, {"notice", e}};
    }
    return message;
}

// Fills message step by step: the frame summary first, then the station, and for an accepted frame
// that is not a 90xx answer also the changed items. Each exit sends the station, so its counters
// stay current on the page.
void WebState::on_frame(Station& s, const common::FrameRecord& f, const std::string& time, std::int64_t now_ms,
                        Event& message) {
    f.ok() ? ++s.ok : ++s.rejected;
    const Event summary = frame_summary(s.id, time, f);
    keep_last(_frames, summary, kFramesKept);
    message = {{"type", "frame"}, {"frame", summary}};
    std::set<std::string> changed;
    // A rejected frame counts and shows in the log, but nothing it contains may touch the
    // station's MN or values. The empty changed set makes the station's factor list empty, meaning
    // no factor changed.
    if (!f.ok()) {
        message["station"] = station_json(s, now_ms, message.contains("merged") ? nullptr : &changed);
        return;
    }
    // True for the first frame with an MN and whenever the MN changes. A frame without one leaves
    // the known MN alone.
    if (common::find_item(f.segment().fields, "MN") && s.mn != f.mn) {
        // Has to be set before adopt_earlier, which looks for older entries by s.mn.
        s.mn = f.mn;
        adopt_earlier(s, message);
        // The intervals the centre declared count until the station says its own.
        if (const StationEntry* entry = _names.find(s.mn)) {
            // emplace leaves an existing entry alone, so an interval taken over from the earlier
            // connection wins over the declared one. Minutes become seconds here: 10 gives 600.
            if (entry->rtd_interval_s) s.declared.emplace("2011", *entry->rtd_interval_s);
            if (entry->min_interval_min) s.declared.emplace("2051", *entry->min_interval_min * 60.0);
        }
    }
    Event updated = Event::array();
    // The answers to requests (90xx) carry return codes, not factors.
    if (f.cn.size() == 4 && f.cn.compare(0, 2, "90") == 0) {
        // After a merge the filter is null and the station goes out with its full factor list,
        // since the page has not yet seen the adopted factors under this id. Otherwise only the
        // changed ones are sent.
        message["station"] = station_json(s, now_ms, message.contains("merged") ? nullptr : &changed);
        return;
    }
    if (is_data_kind(f.cn)) changed = on_data(s, f, now_ms);
    // What the station says of its own intervals.
    const common::RecordItem* rtd = last_item(f, "RtdInterval");
    const common::RecordItem* min = last_item(f, "MinInterval");
    // Plain assignment, unlike the emplace above: what the station reports replaces a declared or
    // adopted interval. Zero and negative values are ignored, as an interval of 0 would switch off
    // the overdue check.
    if (rtd && rtd->number && *rtd->number > 0) s.declared["2011"] = *rtd->number;
    if (min && min->number && *min->number > 0) s.declared["2051"] = *min->number * 60;
    const common::CodeTable& codes = common::CodeTable::builtin();
    for (const common::RecordItem& item : f.items) {
        if (item.key == "DataTime") continue;
        // At the cap new keys are refused, while keys already known go on being updated, so a
        // station sending ever new keys cannot grow the map without end.
        if (!s.latest.count(item.key) && s.latest.size() >= kKeysPerStation) continue;
        const Event json = common::item_json(item.key, item.value, codes);
        s.latest[item.key] = Latest{json, time};
        Event shown = json;
        shown["time"] = time;
        updated.push_back(std::move(shown));
        if (item.number && item.field != "Flag") {
            auto& q = s.points[item.key];
            // These points carry the arrival time, not the DataTime; the records made in on_data
            // are the ones placed by DataTime.
            keep_last(q, std::make_pair(now_ms, *item.number), kPointsKept);
        }
    }
    message["station"] = station_json(s, now_ms, message.contains("merged") ? nullptr : &changed);
    message["items"] = updated;
    message["ms"] = now_ms;
}

// Moves the data of disconnected entries with the same MN into s and deletes them, so a station
// that reconnects keeps its history under the new id. An entry still connected is left alone, even
// with the same MN. The removed ids go into message["merged"], which tells the page what to drop
// and makes on_frame send the full factor list.
void WebState::adopt_earlier(Station& s, Event& message) {
    for (auto it = _stations.begin(); it != _stations.end();) {
        Station& old = it->second;
        if (old.id == s.id || old.mn != s.mn || old.gone.empty()) {
            ++it;
            continue;
        }
        // What the newer connection has is newer; the rest comes over.
        for (auto& entry : old.latest) s.latest.emplace(entry);
        for (auto& entry : old.points) {
            auto& mine = s.points[entry.first];
            // Older points go in front to keep the series in order of time, and trimming from the
            // front then drops the oldest first.
            mine.insert(mine.begin(), entry.second.begin(), entry.second.end());
            while (mine.size() > kPointsKept) mine.pop_front();
        }
        for (auto& factor : old.factors) {
            if (!s.factors.count(factor.first) && s.factors.size() >= kFactorsPerStation) continue;
            for (auto& kind : factor.second.kinds) {
                auto& mine = s.factors[factor.first].kinds[kind.first];
                for (auto& p : kind.second) {
                    // Both connections may hold the same record, for instance an upload and a
                    // later history answer. The one s already has is kept.
                    const bool known = std::any_of(mine.begin(), mine.end(), [&](const KindPoint& q) {
                        return q.ms == p.ms && q.data_time == p.data_time;
                    });
                    if (!known) mine.push_back(p);
                }
                // Appending broke the order by ms that on_data's search and the "last record" in
                // factors_json depend on. The stable sort restores it and leaves records of equal
                // time in their order.
                std::stable_sort(mine.begin(), mine.end(),
                                 [](const KindPoint& a, const KindPoint& b) { return a.ms < b.ms; });
                while (mine.size() > kPointsKept) mine.pop_front();
            }
        }
        for (auto& u : old.uploads) {
            auto mine = s.uploads.find(u.first);
            // The later arrival wins, so an old upload cannot make a kind look overdue when the
            // new connection has already sent one.
            if (mine == s.uploads.end() || mine->second.ms < u.second.ms) s.uploads[u.first] = u.second;
        }
        for (auto& d : old.declared) s.declared.emplace(d);
        s.ok += old.ok;
        s.rejected += old.rejected;
        // The counters and the start time carry on as if the connection had never broken. The +1
        // is for this break itself: an old entry with 2 reconnects gives 3.
        s.since = old.since;
        s.reconnects += old.reconnects + 1;
        if (!message.contains("merged")) message["merged"] = Event::array();
        message["merged"].push_back(old.id);
        // erase returns the next entry, so the loop must not advance again. The reference s stays
        // valid, since erasing a map entry does not move the others.
        it = _stations.erase(it);
    }
}

// Feeds the alarm tracker with one value per record, where check_limits looks at several fields.
// It is called for new uploads only: a history answer would bring old values into a running alarm.
void WebState::track_alarm(const Station& s, const std::string& code, const std::string& cn, const KindPoint& p) {
    if (s.mn.empty() || p.data_time.empty()) return;
    const FactorLimit* limit = limit_for(_limits, s.mn, code);
    if (!limit || !limit->applies_to(cn)) return;
    // Real-time records are judged by Rtd, the other kinds by Avg. A record without that field
    // neither opens nor closes an alarm.
    const auto value = p.values.find(cn == "2011" ? "Rtd" : "Avg");
    if (value == p.values.end()) return;
    const auto number = common::decimal_number(value->second);
    const auto flag = p.values.find("Flag");
    // A value the station flags as not valid (calibration, maintenance, a
    // fault) is no exceedance of the discharge.
    if (!number || (flag != p.values.end() && flag->second != "N")) return;
    // Only a change gives an event back. It is copied under its id, so several changes before the
    // next take_alarm_changes leave just the latest state; once the queue is full, only events
    // already in it are updated.
    if (const AlarmEvent* e = _alarms.observe(s.mn, code, cn, p.ms, *number, AlarmLimit{limit->lower, limit->upper})) {
        if (_alarm_changes.size() < AlarmTracker::kMaxOpen || _alarm_changes.count(e->id)) _alarm_changes[e->id] = *e;
    }
}

namespace {

// duration_s is in seconds with fractions, 1500 ms giving 1.5, while the other times stay in
// milliseconds. The end, closing and acknowledgement fields are left out until they are set, so
// their absence tells the page the alarm's state.
Event alarm_json(const AlarmEvent& e, std::int64_t now_ms) {
    Event j{{"id", e.id},
            {"mn", e.mn},
            {"code", e.code},
            {"cn", e.cn},
            {"above", e.above},
            {"limit", e.limit},
            {"start", e.start_ms},
            {"opening", e.opening_value},
            {"peak", e.peak},
            {"values", e.values},
            {"duration_s", e.duration_ms(now_ms) / 1000.0}};
    if (e.end_ms) j["end"] = *e.end_ms;
    if (e.closing_value) j["closing"] = *e.closing_value;
    if (!e.acknowledged_by.empty()) j["acknowledged_by"] = e.acknowledged_by;
    if (e.acknowledged_ms) j["acknowledged_ms"] = *e.acknowledged_ms;
    return j;
}

}  // namespace

// Both lists run backwards through the tracker's own order.
Event WebState::alarms(std::int64_t now_ms) const {
    std::lock_guard<std::mutex> lock(_mutex);
    Event open = Event::array(), closed = Event::array();
    const auto events = _alarms.open_events();
    for (auto it = events.rbegin(); it != events.rend(); ++it) open.push_back(alarm_json(*it, now_ms));
    const auto& done = _alarms.closed_events();
    for (auto it = done.rbegin(); it != done.rend(); ++it) closed.push_back(alarm_json(*it, now_ms));
    return Event{{"open", open}, {"closed", closed}};
}

// Returns false if the tracker does not accept the id. Otherwise the changed event is queued as
// well, so that the acknowledgement reaches whoever collects the changes.
bool WebState::acknowledge_alarm(std::int64_t id, const std::string& who, std::int64_t now_ms) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_alarms.acknowledge(id, who, now_ms)) return false;
    if (const AlarmEvent* e = _alarms.find(id)) _alarm_changes[id] = *e;
    return true;
}

// Nothing is queued as a change here, so restored events do not come straight back out of
// take_alarm_changes.
void WebState::restore_alarms(const std::vector<AlarmEvent>& events) {
    std::lock_guard<std::mutex> lock(_mutex);
    _alarms.restore(events);
}

// Hands over each change once and empties the queue under the same lock, so none can slip in
// between and be lost. The caller then holds the only copy of the pending changes.
std::vector<AlarmEvent> WebState::take_alarm_changes() {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<AlarmEvent> out;
    out.reserve(_alarm_changes.size());
    for (auto& [id, e] : _alarm_changes) out.push_back(std::move(e));
    _alarm_changes.clear();
    return out;
}

// Lists the declared stations whose MN no entry carries. A disconnected station still counts as
// seen as long as its entry is kept.
Event WebState::never_seen() const {
    std::lock_guard<std::mutex> lock(_mutex);
    Event list = Event::array();
    for (const StationEntry& entry : _names.stations) {
        const bool seen =
            std::any_of(_stations.begin(), _stations.end(), [&](const auto& s) { return s.second.mn == entry.mn; });
        if (seen) continue;
        Event j{{"mn", entry.mn}};
        if (!entry.name.empty()) j["name"] = entry.name;
        if (!entry.area.empty()) j["area"] = entry.area;
        if (!entry.st.empty()) j["st"] = entry.st;
        list.push_back(std::move(j));
    }
    return list;
}

// Names show up with the next station JSON, but the declared intervals are copied in on_frame only
// when a station's MN is first seen or changes. Load the list before frames arrive if they are to
// count.
void WebState::set_stations(StationsFile stations) {
    std::lock_guard<std::mutex> lock(_mutex);
    _names = std::move(stations);
}

void WebState::forget_old_stations() {
    // Only disconnected entries may go, the first one in map order each time. If all are connected
    // the loop gives up and the map stays above the cap, because dropping a live station would
    // make observe ignore its frames.
    while (_stations.size() > kStationsKept) {
        auto victim = _stations.end();
        for (auto it = _stations.begin(); it != _stations.end(); ++it)
            if (!it->second.gone.empty()) {
                victim = it;
                break;
            }
        if (victim == _stations.end()) return;
        _stations.erase(victim);
    }
}

// Files the frame's values as one record per factor code and returns the codes that changed, which
// limits what on_frame sends.
std::set<std::string> WebState::on_data(Station& s, const common::FrameRecord& f, std::int64_t now_ms) {
    std::set<std::string> changed;
    const std::string& cn = f.cn;
    // An answer to a request carries its QN, or (packets with a QN of
    // their own) comes while a history request of its kind is open;
    // everything else is the station's own upload, whatever its Flag.
    bool history = s.history_open.count(cn) > 0;
    for (const std::string& q : s.request_qns) history = history || q == f.qn;
    const common::RecordItem* last_time = last_item(f, "DataTime");
    const std::string data_time = last_time ? last_time->value : std::string();
    // Only the station's own uploads move this time. If history answers did too, a station that
    // had stopped uploading would not show as overdue.
    if (!history) s.uploads[cn] = Upload{now_ms, data_time};
    const auto at = common::data_time_ms(data_time);
    // Records are placed by their own time, so a history answer lands where it belongs. Without a
    // readable DataTime the arrival time stands in.
    const std::int64_t ms = at ? *at : now_ms;
    std::map<std::string, std::map<std::string, std::string>> by_code;
    for (const common::RecordItem& item : f.items) {
        // Gathers the fields of a code, such as Rtd and Flag, into one record. A field that comes
        // twice keeps its last value.
        if (!item.has_field || item.code.empty()) continue;
        by_code[item.code][item.field] = item.value;
    }
    for (auto& entry : by_code) {
        // As with the latest values, the cap refuses new codes but not known ones.
        if (!s.factors.count(entry.first) && s.factors.size() >= kFactorsPerStation) continue;
        auto& points = s.factors[entry.first].kinds[cn];
        // From the newest back: records mostly come in order.
        auto place = points.end();
        while (place != points.begin() && std::prev(place)->ms > ms) --place;
        // The walk stops behind the last record that is not later. With times 10, 20, 30 and a new
        // 20, place is at 30 and same is the 20. It is a repeat if DataTime matches too; records
        // without a DataTime are never merged, since their time is only that of arrival.
        const auto same = place == points.begin() ? points.end() : std::prev(place);
        if (same != points.end() && same->ms == ms && same->data_time == data_time && !data_time.empty()) {
            // The same record again: a history answer of an upload is not
            // counted twice; an upload after its answer takes its place.
            if (history || !same->history) continue;
            // The upload overwrites the values of the earlier history answer in place and the
            // limits are checked again, as the values may differ.
            same->values = entry.second;
            same->history = false;
            check_limits(s, entry.first, cn, *same);
            changed.insert(entry.first);
            continue;
        }
        KindPoint p{ms, data_time, entry.second, history};
        // The checks come before the insert because p is moved into the list there.
        check_limits(s, entry.first, cn, p);
        if (!history) track_alarm(s, entry.first, cn, p);
        points.insert(place, std::move(p));
        while (points.size() > kPointsKept) points.pop_front();
        changed.insert(entry.first);
    }
    return changed;
}

// Logs an entry for each concentration field beyond its bound, so one record can add several. A
// value equal to the bound passes: with an upper limit of 50, 50 is fine and 50.1 is logged.
// Unlike track_alarm it does not look at Flag, and it sees history answers too.
void WebState::check_limits(const Station& s, const std::string& code, const std::string& cn, const KindPoint& p) {
    const FactorLimit* limit = limit_for(_limits, s.mn, code);
    if (!limit || !limit->applies_to(cn)) return;
    for (const auto& v : p.values) {
        if (common::unit_kind_of(v.first) != common::UnitKind::Concentration) continue;
        const auto number = common::decimal_number(v.second);
        if (!number) continue;
        const char* side = nullptr;
        double bound = 0;
        if (limit->upper && *number > *limit->upper) side = "upper", bound = *limit->upper;
        else if (limit->lower && *number < *limit->lower) side = "lower", bound = *limit->lower;
        if (!side) continue;
        keep_last(_exceedances,
                  Event{{"station", s.id},
                        {"mn", s.mn},
                        {"code", code},
                        {"cn", cn},
                        {"field", v.first},
                        {"value", *number},
                        {"limit", side},
                        {"bound", bound},
                        {"data_time", p.data_time}},
                  kExceedancesKept);
    }
}

// A null filter gives the full list; an empty set gives an empty one.
Event WebState::factors_json(const Station& s, const std::set<std::string>* only) const {
    const common::CodeTable& codes = common::CodeTable::builtin();
    Event list = Event::array();
    for (const auto& entry : s.factors) {
        if (only && !only->count(entry.first)) continue;
        Event f{{"code", entry.first}};
        if (const common::CodeEntry* c = codes.find_factor(entry.first)) {
            f["name"] = c->name_zh;
            if (!c->name_en.empty()) f["name_en"] = c->name_en;
            if (!c->unit.empty()) f["unit"] = c->unit;
            if (!c->amount_unit.empty()) f["amount_unit"] = c->amount_unit;
            if (c->addition) f["addition"] = true;
        } else if (is_device_code(entry.first)) {
            f["name"] = "污染治理设施";
            f["name_en"] = "treatment facility";
        }
        // The station's own limit comes first, then the "*" entry. The first that has the code is
        // used whole: a station limit with only an upper bound does not take its lower bound from
        // "*".
        for (const std::string& who : {s.mn, std::string("*")}) {
            const auto station = _limits.find(who);
            if (station == _limits.end() || !station->second.count(entry.first)) continue;
            const FactorLimit& l = station->second.at(entry.first);
            Event limit = Event::object();
            if (l.upper) limit["upper"] = *l.upper;
            if (l.lower) limit["lower"] = *l.lower;
            f["limit"] = limit;
            break;
        }
        Event kinds = Event::object();
        for (const auto& kind : entry.second.kinds) {
            if (kind.second.empty()) continue;
            // Records are kept in order of time, so the back is the newest by its own time, not
            // the last to arrive.
            const KindPoint& last = kind.second.back();
            Event values = Event::object();
            for (const auto& v : last.values) values[v.first] = v.second;
            kinds[kind.first] = Event{{"data_time", last.data_time}, {"ms", last.ms}, {"values", values}};
            if (last.history) kinds[kind.first]["history"] = true;
        }
        f["kinds"] = kinds;
        list.push_back(f);
    }
    return list;
}

Event WebState::station_json(const Station& s, std::int64_t now_ms, const std::set<std::string>* only) const {
    Event j{{"id", s.id}, {"peer", s.peer},         {"since", s.since},           {"mn", s.mn},
            {"ok", s.ok}, {"rejected", s.rejected}, {"connected", s.gone.empty()}};
    // connected rests on gone being empty, so a disconnect needs a reason text for the station to
    // show as gone.
    if (!s.gone.empty()) j["gone"] = s.gone;
    if (!s.gone_time.empty()) j["gone_time"] = s.gone_time;
    if (s.reconnects > 0) j["reconnects"] = s.reconnects;
    if (!_names.stations.empty() && !s.mn.empty()) {
        if (const StationEntry* entry = _names.find(s.mn)) {
            if (!entry->name.empty()) j["name"] = entry->name;
            if (!entry->st.empty()) j["declared_st"] = entry->st;
            if (!entry->area.empty()) j["area"] = entry->area;
        } else {
            // Set only when a station list is loaded and the MN is known; without a list no
            // station can be called unknown.
            j["unknown"] = true;
        }
    }
    Event latest = Event::array();
    for (const auto& entry : s.latest) {
        Event item = entry.second.item;
        item["time"] = entry.second.time;
        latest.push_back(item);
    }
    j["latest"] = latest;
    j["factors"] = factors_json(s, only);
    // The age of the last upload of each kind, overdue when more than twice
    // the interval the station declared (or the standard fixes) has passed.
    Event uploads = Event::object();
    for (const auto& u : s.uploads) {
        Event x{{"data_time", u.second.data_time}, {"ms", u.second.ms}};
        double interval = fixed_period(u.first);
        const auto declared = s.declared.find(u.first);
        // A declared interval replaces the fixed one.
        if (declared != s.declared.end()) interval = declared->second;
        // A negative now_ms means no clock was given, and age and overdue are then left out.
        if (now_ms >= 0) x["age_s"] = static_cast<double>(now_ms - u.second.ms) / 1000.0;
        if (interval > 0) {
            x["interval_s"] = interval;
            // The factor 2000 is twice the interval and seconds to milliseconds in one: 3600 s
            // gives 7,200,000 ms, so an hourly upload is overdue once more than two hours have
            // passed.
            if (now_ms >= 0) x["overdue"] = now_ms - u.second.ms > static_cast<std::int64_t>(interval * 2000);
        }
        uploads[u.first] = x;
    }
    j["uploads"] = uploads;
    return j;
}

// Builds one running state out of the events. The connect step starts it afresh, clearing the
// items of an earlier run; an event that comes before any step starts from the same blank state.
void WebState::on_acceptance(const std::string& kind, const Event& e) {
    if (_acceptance.is_null() || (kind == "acceptance" && event_text(e, "step") == "connect"))
        _acceptance = {{"step", ""},    {"steps_done", 0},         {"steps", 0},
                       {"profile", ""}, {"items", Event::array()}, {"done", false}};
    if (kind == "acceptance") {
        _acceptance["step"] = event_text(e, "step");
        _acceptance["steps_done"] = e.value("steps_done", 0);
        _acceptance["steps"] = e.value("steps", 0);
        _acceptance["profile"] = event_text(e, "profile");
        // A new step ends the wait of the one before, even if no event with 0 seconds left came.
        _acceptance.erase("waiting");
    } else if (kind == "acceptance_wait") {
        // A long wait in a step, with the time left; 0 left: it is over.
        const long long left = e.value("left_s", 0LL);
        if (left > 0) {
            _acceptance["waiting"] = {{"for", event_text(e, "waiting_for")}, {"left_s", left}};
            if (e.contains("expected_s")) _acceptance["waiting"]["expected_s"] = e.value("expected_s", 0LL);
        } else {
            _acceptance.erase("waiting");
        }
    } else if (kind == "acceptance_item") {
        Event& items = _acceptance["items"];
        if (items.size() < kAcceptanceItemsKept)
            items.push_back({{"id", event_text(e, "id")},
                             {"verdict", event_text(e, "verdict")},
                             {"required", e.value("required", true)},
                             {"detail", event_text(e, "detail")}});
        _acceptance["step"] = "judging";
    } else {
        _acceptance["done"] = true;
        // Fills the progress to the end, whatever step was counted last.
        _acceptance["steps_done"] = _acceptance["steps"];
        _acceptance["accepted"] = e.value("accepted", false);
        _acceptance["step"] = "done";
    }
}

Event WebState::acceptance() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _acceptance;
}

Event WebState::stations(std::int64_t now_ms) const {
    std::lock_guard<std::mutex> lock(_mutex);
    Event list = Event::array();
    for (const auto& entry : _stations) list.push_back(station_json(entry.second, now_ms));
    return list;
}

// Gives the records of each data kind by their own time. An unknown station or code gives an empty
// object. Values that are not numbers, such as a Flag of "N", are left out, so a point may hold
// just its times.
Event WebState::factor_series(int station, const std::string& code) const {
    std::lock_guard<std::mutex> lock(_mutex);
    Event kinds = Event::object();
    const auto s = _stations.find(station);
    if (s == _stations.end()) return kinds;
    const auto f = s->second.factors.find(code);
    if (f == s->second.factors.end()) return kinds;
    for (const auto& kind : f->second.kinds) {
        Event points = Event::array();
        for (const KindPoint& p : kind.second) {
            Event point{{"ms", p.ms}, {"data_time", p.data_time}};
            if (p.history) point["history"] = true;
            for (const auto& v : p.values)
                if (const auto number = common::decimal_number(v.second)) point[v.first] = *number;
            points.push_back(point);
        }
        kinds[kind.first] = points;
    }
    return kinds;
}

Event WebState::exceedances() const {
    std::lock_guard<std::mutex> lock(_mutex);
    Event list = Event::array();
    for (const auto& x : _exceedances) list.push_back(x);
    return list;
}

// Applies to records checked from now on; exceedances already logged keep the bound they were
// judged by.
void WebState::set_limits(Limits limits) {
    std::lock_guard<std::mutex> lock(_mutex);
    _limits = std::move(limits);
}

Event WebState::frames() const {
    std::lock_guard<std::mutex> lock(_mutex);
    Event list = Event::array();
    for (const auto& f : _frames) list.push_back(f);
    return list;
}

Event WebState::exchanges() const {
    std::lock_guard<std::mutex> lock(_mutex);
    Event list = Event::array();
    for (const auto& x : _exchanges) list.push_back(x);
    return list;
}

// Takes an item key rather than a factor code, and gives the values by arrival time. An unknown
// station or key gives an empty array.
Event WebState::series(int station, const std::string& key) const {
    std::lock_guard<std::mutex> lock(_mutex);
    Event points = Event::array();
    const auto s = _stations.find(station);
    if (s == _stations.end()) return points;
    const auto q = s->second.points.find(key);
    if (q == s->second.points.end()) return points;
    for (const auto& p : q->second) points.push_back(Event{{"ms", p.first}, {"value", p.second}});
    return points;
}

// Empty both for an unknown station and for one that has not yet sent its MN; has_station tells
// the two apart.
std::string WebState::mn_of(int station) const {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto s = _stations.find(station);
    return s == _stations.end() ? std::string() : s->second.mn;
}

// Stays true after a disconnect until the entry is merged or forgotten, so it does not mean that
// the station can be reached.
bool WebState::has_station(int station) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _stations.count(station) > 0;
}

}  // namespace vantrel::platform
