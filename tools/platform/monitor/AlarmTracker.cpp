/*
 * Turns a stream of values into alarm events. observe() drops values no newer than the last one of
 * their key, finds the side of the limit the value is on, then extends, closes or opens the key's
 * event. Closed events move from _open into the bounded _closed, and acknowledge() and find() look
 * through both. restore() refills the same containers and moves _next_id on, so it belongs before
 * new values are observed.
 */
#include "tools/platform/monitor/AlarmTracker.h"

#include <algorithm>

namespace vantrel::platform {

namespace {

// Which side of its limit a value is on: +1 above the upper, -1 under the
// lower, 0 inside.
int side_of(double value, const AlarmLimit& limit) {
    // A value equal to a limit is inside: with upper 100, 100 gives 0 and 100.1 gives 1.
    if (limit.upper && value > *limit.upper) return 1;
    if (limit.lower && value < *limit.lower) return -1;
    return 0;
}

}  // namespace

const AlarmEvent* AlarmTracker::observe(const std::string& mn, const std::string& code, const std::string& cn,
                                        std::int64_t data_time_ms, double value, const AlarmLimit& limit) {
    Key key{mn, code, cn};
    auto newest = _newest.find(key);
    // An equal time is refused too, so a value sent twice is not counted twice.
    if (newest != _newest.end() && data_time_ms <= newest->second) return nullptr;
    if (newest == _newest.end() && _newest.size() >= 4 * kMaxOpen) {
        ++_dropped;
        return nullptr;
    }
    _newest[key] = data_time_ms;

    const int side = side_of(value, limit);
    auto it = _open.find(key);
    if (it != _open.end()) {
        AlarmEvent& e = it->second;
        // With upper 100, the values 120, 150, 90 open with peak 120, extend to peak 150 and
        // values 2, then close with closing_value 90 and values still 2.
        if (side == (e.above ? 1 : -1)) {
            e.peak = e.above ? std::max(e.peak, value) : std::min(e.peak, value);
            ++e.values;
            return &e;
        }
        // This ends the life of e and it, so the closed event is read from _closed.
        close(it, data_time_ms, value);
        if (side == 0) return &_closed.back();
        it = _open.end();  // crossed straight to the other limit: a new event
    }
    if (side == 0) return nullptr;
    if (_open.size() >= kMaxOpen) {
        ++_dropped;
        return nullptr;
    }
    AlarmEvent e;
    e.id = _next_id++;
    e.mn = mn;
    e.code = code;
    e.cn = cn;
    e.above = side > 0;
    // The limit is copied at opening and stays as it was if later calls pass another one.
    e.limit = e.above ? *limit.upper : *limit.lower;
    e.start_ms = data_time_ms;
    e.opening_value = e.peak = value;
    e.values = 1;
    return &_open.emplace(key, std::move(e)).first->second;
}

void AlarmTracker::close(std::map<Key, AlarmEvent>::iterator it, std::int64_t data_time_ms, double value) {
    AlarmEvent e = std::move(it->second);
    _open.erase(it);
    e.end_ms = data_time_ms;
    e.closing_value = value;
    if (_closed.size() >= kMaxClosed) _closed.pop_front();
    _closed.push_back(std::move(e));
}

bool AlarmTracker::acknowledge(std::int64_t id, const std::string& who, std::int64_t now_ms) {
    if (who.empty()) return false;
    auto mark = [&](AlarmEvent& e) {
        if (e.id != id) return false;
        e.acknowledged_by = who;
        e.acknowledged_ms = now_ms;
        return true;
    };
    for (auto& [key, e] : _open) {
        if (mark(e)) return true;
    }
    for (auto& e : _closed) {
        if (mark(e)) return true;
    }
    return false;
}

void AlarmTracker::restore(const std::vector<AlarmEvent>& events) {
    for (const auto& e : events) {
        // Keeps new ids above the restored ones, as acknowledge() and find() stop at the first
        // match.
        _next_id = std::max(_next_id, e.id + 1);
        Key key{e.mn, e.code, e.cn};
        if (e.open()) {
            if (_open.size() < kMaxOpen) _open[key] = e;
        } else {
            if (_closed.size() >= kMaxClosed) _closed.pop_front();
            _closed.push_back(e);
        }
        const std::int64_t newest = e.end_ms ? *e.end_ms : e.start_ms;
        auto& known = _newest[key];
        // A new entry starts at 0, and max makes the order of the events irrelevant here.
        known = std::max(known, newest);
    }
}

std::vector<AlarmEvent> AlarmTracker::open_events() const {
    std::vector<AlarmEvent> out;
    out.reserve(_open.size());
    for (const auto& [key, e] : _open) out.push_back(e);
    std::sort(out.begin(), out.end(), [](const AlarmEvent& a, const AlarmEvent& b) { return a.start_ms < b.start_ms; });
    return out;
}

const AlarmEvent* AlarmTracker::find(std::int64_t id) const {
    for (const auto& [key, e] : _open) {
        if (e.id == id) return &e;
    }
    for (const auto& e : _closed) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

}  // namespace vantrel::platform
