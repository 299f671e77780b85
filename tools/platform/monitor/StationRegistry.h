// Stations by MN, as a monitoring centre knows them: the frames of one MN
// are one station whatever connection they came on, and a reconnect is a
// detail of that station (its online history), not a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/platform/monitor/StationsFile.h"

namespace vantrel::platform {

enum class StationState { Online, Offline, NeverSeen };
const char* station_state_name(StationState state);

struct OnlineSpan {
    std::int64_t from_ms = 0;
    std::optional<std::int64_t> to_ms;  // none while online
};

struct StationStatus {
    StationEntry entry;     // from the stations file, or only the MN
    bool declared = false;  // in the stations file
    std::set<int> connections;
    std::optional<std::int64_t> first_seen_ms, last_seen_ms, offline_since_ms;
    std::map<std::string, std::int64_t> last_upload_ms;  // CN -> when the newest upload of that kind came
    std::vector<OnlineSpan> online;                      // oldest first, at most kMaxOnlineSpans
    std::size_t reconnects = 0;

    StationState state() const;
};

class StationRegistry {
public:
    // Online history kept per station: a flapping link must not grow it.
    static constexpr std::size_t kMaxOnlineSpans = 256;
    // MNs not in the stations file kept at most: the rest are counted only,
    // so a peer inventing MNs cannot grow the registry.
    static constexpr std::size_t kMaxUndeclared = 10000;

    explicit StationRegistry(StationsFile file = {});

    // A frame with an MN on a connection: binds the connection to that
    // station (a connection that changes its MN moves to the other one).
    // Returns the station, or null when it could not be kept.
    const StationStatus* frame(int connection, const std::string& mn, const std::string& cn, std::int64_t now_ms);
    void disconnected(int connection, std::int64_t now_ms);

    const StationStatus* find(const std::string& mn) const;
    // The station a connection's frames named, or empty.
    std::string mn_of(int connection) const;
    // Declared stations in the file's order, then the others by MN.
    std::vector<const StationStatus*> stations() const;
    bool has_file() const { return _has_file; }
    // MNs refused because kMaxUndeclared were kept already.
    std::size_t undeclared_dropped() const { return _undeclared_dropped; }

    // Seconds between uploads of a kind (2011, 2051, 2061, 2031) as declared,
    // or the standard's defaults for hour and day data; none when unknown.
    static std::optional<std::int64_t> interval_ms(const StationEntry& entry, const std::string& cn);
    // Whether an upload of a kind is late: more than twice its interval
    // since the last one (or since the station came online, for none yet).
    static bool overdue(const StationStatus& station, const std::string& cn, std::int64_t now_ms);

private:
    void come_online(StationStatus& s, std::int64_t now_ms);
    void leave(StationStatus& s, int connection, std::int64_t now_ms);

    std::map<std::string, StationStatus> _stations;
    std::vector<std::string> _file_order;
    std::map<int, std::string> _connection_mn;
    bool _has_file = false;
    std::size_t _undeclared = 0;
    std::size_t _undeclared_dropped = 0;
};

}  // namespace vantrel::platform
