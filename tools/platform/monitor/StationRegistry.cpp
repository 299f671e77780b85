/*
 * Keeps the stations by MN and follows which connections carry them. frame() finds or adds the
 * station, takes the connection away from a former one, and records the time of the upload;
 * disconnected() undoes the binding. A station is online while its set of connections is not
 * empty, so come_online() and leave() act just on the first connection in and the last one out.
 */
#include "tools/platform/monitor/StationRegistry.h"

namespace vantrel::platform {

const char* station_state_name(StationState state) {
    switch (state) {
    case StationState::Online:
        return "online";
    case StationState::Offline:
        return "offline";
    case StationState::NeverSeen:
        return "never seen";
    }
    return "?";
}

StationState StationStatus::state() const {
    if (!connections.empty()) return StationState::Online;
    return first_seen_ms ? StationState::Offline : StationState::NeverSeen;
}

StationRegistry::StationRegistry(StationsFile file) : _has_file(!file.stations.empty()) {
    for (auto& entry : file.stations) {
        // The MN is copied before the entry is moved from below.
        _file_order.push_back(entry.mn);
        StationStatus s;
        s.entry = std::move(entry);
        s.declared = true;
        _stations.emplace(s.entry.mn, std::move(s));
    }
}

const StationStatus* StationRegistry::frame(int connection, const std::string& mn, const std::string& cn,
                                            std::int64_t now_ms) {
    if (!valid_mn(mn)) return nullptr;
    auto it = _stations.find(mn);
    if (it == _stations.end()) {
        // The count does not go down, as stations stay in the map once added.
        if (_undeclared >= kMaxUndeclared) {
            ++_undeclared_dropped;
            return nullptr;
        }
        ++_undeclared;
        StationStatus s;
        s.entry.mn = mn;
        it = _stations.emplace(mn, std::move(s)).first;
    }
    StationStatus& s = it->second;
    auto bound = _connection_mn.find(connection);
    if (bound != _connection_mn.end() && bound->second != mn) {
        auto previous = _stations.find(bound->second);
        // Must come before the new binding is written, since bound->second still holds the old MN.
        if (previous != _stations.end()) leave(previous->second, connection, now_ms);
    }
    _connection_mn[connection] = mn;
    // With connections 3 and 4 on one MN, 3 opens the span and 4 adds nothing; the span ends when
    // both have gone.
    if (s.connections.insert(connection).second && s.connections.size() == 1) come_online(s, now_ms);
    s.last_seen_ms = now_ms;
    if (!cn.empty() && cn[0] == '2') s.last_upload_ms[cn] = now_ms;
    return &s;
}

void StationRegistry::come_online(StationStatus& s, std::int64_t now_ms) {
    // The first time online is no reconnect, so three spells online count as 2.
    if (s.first_seen_ms) ++s.reconnects;
    else s.first_seen_ms = now_ms;
    s.offline_since_ms.reset();
    // The oldest span makes room, and the newest stays last, where leave() and overdue() look for
    // it.
    if (s.online.size() >= kMaxOnlineSpans) s.online.erase(s.online.begin());
    s.online.push_back(OnlineSpan{now_ms, std::nullopt});
}

void StationRegistry::leave(StationStatus& s, int connection, std::int64_t now_ms) {
    // Nothing to do when the connection was not on this station or others still hold it online.
    if (s.connections.erase(connection) == 0 || !s.connections.empty()) return;
    s.offline_since_ms = now_ms;
    if (!s.online.empty() && !s.online.back().to_ms) s.online.back().to_ms = now_ms;
}

void StationRegistry::disconnected(int connection, std::int64_t now_ms) {
    auto bound = _connection_mn.find(connection);
    if (bound == _connection_mn.end()) return;
    auto it = _stations.find(bound->second);
    if (it != _stations.end()) leave(it->second, connection, now_ms);
    _connection_mn.erase(bound);
}

const StationStatus* StationRegistry::find(const std::string& mn) const {
    auto it = _stations.find(mn);
    return it == _stations.end() ? nullptr : &it->second;
}

std::string StationRegistry::mn_of(int connection) const {
    auto it = _connection_mn.find(connection);
    return it == _connection_mn.end() ? std::string() : it->second;
}

std::vector<const StationStatus*> StationRegistry::stations() const {
    std::vector<const StationStatus*> out;
    out.reserve(_stations.size());
    // The constructor put each of these MNs in the map, so at() finds them.
    for (const auto& mn : _file_order) out.push_back(&_stations.at(mn));
    for (const auto& [mn, s] : _stations) {
        if (!s.declared) out.push_back(&s);
    }
    return out;
}

std::optional<std::int64_t> StationRegistry::interval_ms(const StationEntry& entry, const std::string& cn) {
    // Seconds to milliseconds: 30 gives 30000. Without a declared interval the kind has none, and
    // overdue() then answers false.
    if (cn == "2011" && entry.rtd_interval_s) return std::int64_t{*entry.rtd_interval_s} * 1000;
    if (cn == "2051" && entry.min_interval_min) return std::int64_t{*entry.min_interval_min} * 60000;
    if (cn == "2061") return 3600000;
    if (cn == "2031") return 86400000;
    return std::nullopt;
}

bool StationRegistry::overdue(const StationStatus& station, const std::string& cn, std::int64_t now_ms) {
    const auto interval = interval_ms(station.entry, cn);
    if (!interval || station.state() != StationState::Online || station.online.empty()) return false;
    auto last = station.last_upload_ms.find(cn);
    // An upload from before a reconnect still counts as the last one. For hour data, 7200000 ms
    // since then is not yet late and 7200001 is.
    const std::int64_t since = last != station.last_upload_ms.end() ? last->second : station.online.back().from_ms;
    return now_ms - since > 2 * *interval;
}

}  // namespace vantrel::platform
