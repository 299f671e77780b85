#include "tools/platform/web/WebState.h"

#include "tools/platform/store/StoreRows.h"

namespace platform {

namespace {

template <typename T>
void keep_last(std::deque<T>& q, T value, std::size_t cap) {
    q.push_back(std::move(value));
    while (q.size() > cap) q.pop_front();
}

// A frame as the log shows it: no bulky raw bytes unless it was rejected.
Event frame_summary(const Event& e) {
    Event f{{"station", e.value("station", 0)}, {"time", event_text(e, "time")}, {"verdict", event_text(e, "verdict")}};
    for (const char* key : {"reason", "fields", "cn_name_en", "warnings"})
        if (e.contains(key)) f[key] = e[key];
    if (event_text(e, "verdict") != "ok") f["raw"] = event_text(e, "raw").substr(0, 512);
    return f;
}

}  // namespace

Event WebState::observe(const Event& e, std::int64_t now_ms) {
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
        message = {{"type", "station"}, {"station", station_json(s)}};
    } else if (kind == "disconnect") {
        const auto it = _stations.find(id);
        if (it == _stations.end()) return message;
        it->second.gone = event_text(e, "reason");
        message = {{"type", "station"}, {"station", station_json(it->second)}};
    } else if (kind == "frame") {
        const auto it = _stations.find(id);
        if (it == _stations.end()) return message;
        on_frame(it->second, e, now_ms, message);
    } else if (kind == "exchange" || kind == "request") {
        Event x = e;
        x.erase("data");
        if (kind == "exchange") keep_last(_exchanges, x, kExchangesKept);
        message = {{"type", kind}, {kind, x}};
    } else if (kind == "acceptance" || kind == "acceptance_item" || kind == "acceptance_done") {
        on_acceptance(kind, e);
        message = {{"type", "acceptance"}, {"acceptance", _acceptance}};
    } else if (kind == "warning" || kind == "error") {
        message = {{"type", "notice"}, {"notice", e}};
    }
    return message;
}

void WebState::on_frame(Station& s, const Event& e, std::int64_t now_ms, Event& message) {
    const bool ok = event_text(e, "verdict") == "ok";
    ok ? ++s.ok : ++s.rejected;
    const Event summary = frame_summary(e);
    keep_last(_frames, summary, kFramesKept);
    message = {{"type", "frame"}, {"frame", summary}};
    if (!ok) {
        message["station"] = station_json(s);
        return;
    }
    if (e.contains("fields") && e["fields"].contains("MN")) s.mn = event_text(e["fields"], "MN");
    Event updated = Event::array();
    // The answers to requests (90xx) carry return codes, not factors.
    const std::string cn = e.contains("fields") ? event_text(e["fields"], "CN") : std::string();
    if (cn.size() == 4 && cn.compare(0, 2, "90") == 0) {
        message["station"] = station_json(s);
        return;
    }
    const auto items = e.find("items");
    if (items != e.end() && items->is_array()) {
        const std::string time = event_text(e, "time");
        for (const auto& item : *items) {
            const std::string key = event_text(item, "key");
            if (key == "DataTime") continue;
            if (!s.latest.count(key) && s.latest.size() >= kKeysPerStation) continue;
            s.latest[key] = Latest{item, time};
            Event shown = item;
            shown["time"] = time;
            updated.push_back(shown);
            const auto number = whole_number(event_text(item, "value"));
            if (number && key.find("-Flag") == std::string::npos) {
                auto& q = s.points[key];
                keep_last(q, std::make_pair(now_ms, *number), kPointsKept);
            }
        }
    }
    message["station"] = station_json(s);
    message["items"] = updated;
    message["ms"] = now_ms;
}

void WebState::forget_old_stations() {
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

Event WebState::station_json(const Station& s) const {
    Event j{{"id", s.id}, {"peer", s.peer},         {"since", s.since},           {"mn", s.mn},
            {"ok", s.ok}, {"rejected", s.rejected}, {"connected", s.gone.empty()}};
    if (!s.gone.empty()) j["gone"] = s.gone;
    Event latest = Event::array();
    for (const auto& entry : s.latest) {
        Event item = entry.second.item;
        item["time"] = entry.second.time;
        latest.push_back(item);
    }
    j["latest"] = latest;
    return j;
}

void WebState::on_acceptance(const std::string& kind, const Event& e) {
    if (_acceptance.is_null() || (kind == "acceptance" && event_text(e, "step") == "connect"))
        _acceptance = {{"step", ""},    {"steps_done", 0},         {"steps", 0},
                       {"profile", ""}, {"items", Event::array()}, {"done", false}};
    if (kind == "acceptance") {
        _acceptance["step"] = event_text(e, "step");
        _acceptance["steps_done"] = e.value("steps_done", 0);
        _acceptance["steps"] = e.value("steps", 0);
        _acceptance["profile"] = event_text(e, "profile");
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
        _acceptance["steps_done"] = _acceptance["steps"];
        _acceptance["accepted"] = e.value("accepted", false);
        _acceptance["step"] = "done";
    }
}

Event WebState::acceptance() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _acceptance;
}

Event WebState::stations() const {
    std::lock_guard<std::mutex> lock(_mutex);
    Event list = Event::array();
    for (const auto& entry : _stations) list.push_back(station_json(entry.second));
    return list;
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

std::string WebState::mn_of(int station) const {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto s = _stations.find(station);
    return s == _stations.end() ? std::string() : s->second.mn;
}

bool WebState::has_station(int station) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _stations.count(station) > 0;
}

}  // namespace platform
