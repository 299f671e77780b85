// What the web view shows, kept from the events: the stations, the latest
// value of every factor per station, recent points per factor, the recent
// frames and exchanges. Everything is bounded; all calls are thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "tools/platform/dialogue/Events.h"

namespace platform {

class WebState {
public:
    // Updates the view; returns the message for the live feed (an empty
    // object for events the page does not show).
    Event observe(const Event& stamped, std::int64_t now_ms);

    Event stations() const;
    Event frames() const;
    Event exchanges() const;
    // The acceptance run's progress (steps done, the current step, the
    // items judged so far), or null when no run is going on.
    Event acceptance() const;
    // Recent numeric points of one item key ("a21026-Rtd") of a station.
    Event series(int station, const std::string& key) const;
    // The MN a station's frames gave, or empty.
    std::string mn_of(int station) const;
    bool has_station(int station) const;

    static constexpr std::size_t kFramesKept = 200;
    static constexpr std::size_t kExchangesKept = 100;
    static constexpr std::size_t kPointsKept = 600;
    static constexpr std::size_t kKeysPerStation = 64;
    static constexpr std::size_t kStationsKept = 64;
    static constexpr std::size_t kAcceptanceItemsKept = 100;  // connected ones stay; the oldest gone ones go first

private:
    struct Latest {
        Event item;  // key, value, name, unit, flag...
        std::string time;
    };
    struct Station {
        int id = 0;
        std::string peer, since, mn, gone;
        long long ok = 0, rejected = 0;
        std::map<std::string, Latest> latest;
        std::map<std::string, std::deque<std::pair<std::int64_t, double>>> points;
    };

    Event station_json(const Station& s) const;
    void on_frame(Station& s, const Event& e, std::int64_t now_ms, Event& message);
    void forget_old_stations();
    void on_acceptance(const std::string& kind, const Event& e);

    mutable std::mutex _mutex;
    std::map<int, Station> _stations;
    std::deque<Event> _frames;
    std::deque<Event> _exchanges;
    Event _acceptance;  // null until an acceptance run reports
};

}  // namespace platform
