// What the web view shows, kept from the events: the stations, the latest
// value of every factor per station, recent points per factor, the recent
// frames and exchanges. Everything is bounded; all calls are thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "tools/platform/dialogue/Events.h"
#include "tools/platform/monitor/AlarmTracker.h"
#include "tools/platform/monitor/Limits.h"
#include "tools/platform/monitor/StationsFile.h"

namespace vantrel::platform {

class WebState {
public:
    // Updates the view; returns the message for the live feed (an empty
    // object for events the page does not show). A frame event is read from
    // its record (made from the event's bytes when none is given).
    common::Event observe(const common::Event& stamped, std::int64_t now_ms,
                          const common::FrameRecordPtr& frame = nullptr);

    // now_ms: for the age of each station's last upload of each kind.
    common::Event stations(std::int64_t now_ms = -1) const;
    // The stations of the stations file that no connection has named yet:
    // [{"mn", "name", "area", "st"}], in the file's order.
    common::Event never_seen() const;
    // The points of one factor of a station by data kind (CN) at their
    // DataTime: {"2011": [{ms, Rtd}], "2051": [{ms, Avg, Min, Max}], ...}.
    common::Event factor_series(int station, const std::string& code) const;
    // Every value seen past its limit, newest last.
    common::Event exceedances() const;
    // The stations a centre expects (names, ST, area): shown with their
    // station, and an MN outside the file is marked unknown.
    // Exceedance events: {"open": [...], "closed": [...]}, newest first.
    common::Event alarms(std::int64_t now_ms) const;
    // False for an unknown event or an empty name.
    bool acknowledge_alarm(std::int64_t id, const std::string& who, std::int64_t now_ms);
    // Events from the store after a restart.
    void restore_alarms(const std::vector<AlarmEvent>& events);
    // The events opened, moved, closed or acknowledged since the last call,
    // for the store.
    std::vector<AlarmEvent> take_alarm_changes();
    void set_stations(StationsFile stations);
    void set_limits(Limits limits);
    common::Event frames() const;
    common::Event exchanges() const;
    // The acceptance run's progress (steps done, the current step, the
    // items judged so far), or null when no run is going on.
    common::Event acceptance() const;
    // Recent numeric points of one item key ("a21026-Rtd") of a station.
    common::Event series(int station, const std::string& key) const;
    // The MN a station's frames gave, or empty.
    std::string mn_of(int station) const;
    bool has_station(int station) const;

    static constexpr std::size_t kFramesKept = 200;
    static constexpr std::size_t kExchangesKept = 100;
    static constexpr std::size_t kPointsKept = 600;
    static constexpr std::size_t kKeysPerStation = 64;
    static constexpr std::size_t kStationsKept = 64;  // connected ones stay; the oldest gone ones go first
    static constexpr std::size_t kFactorsPerStation = 256;
    static constexpr std::size_t kExceedancesKept = 200;
    static constexpr std::size_t kRequestQnsKept = 64;
    static constexpr std::size_t kAcceptanceItemsKept = 100;

private:
    struct Latest {
        common::Event item;  // key, value, name, unit, flag...
        std::string time;
    };
    // One DataTime of one data kind of a factor.
    struct KindPoint {
        std::int64_t ms = 0;
        std::string data_time;
        std::map<std::string, std::string> values;  // field -> value, as sent
        bool history = false;                       // came as a history answer only
    };
    struct Factor {
        std::map<std::string, std::deque<KindPoint>> kinds;  // CN -> points by DataTime
    };
    struct Upload {
        std::int64_t ms = 0;  // when it came
        std::string data_time;
    };
    struct Station {
        int id = 0;
        std::string peer, since, mn, gone, gone_time;
        std::size_t reconnects = 0;  // earlier connections of the same MN taken over
        long long ok = 0, rejected = 0;
        std::map<std::string, Latest> latest;
        std::map<std::string, std::deque<std::pair<std::int64_t, double>>> points;
        std::map<std::string, Factor> factors;            // by code
        std::map<std::string, Upload> uploads;            // by CN
        std::map<std::string, double> declared;           // CN -> seconds between uploads, as the station said
        std::deque<std::string> request_qns;              // of the requests sent to it, for its answers
        std::map<std::string, std::string> history_open;  // CN -> QN of a history request not ended yet
    };

    // only: the factors to put in (a live message carries those a frame
    // changed); null: all of them.
    common::Event station_json(const Station& s, std::int64_t now_ms,
                               const std::set<std::string>* only = nullptr) const;
    common::Event factors_json(const Station& s, const std::set<std::string>* only) const;
    // The codes of the factors it changed.
    std::set<std::string> on_data(Station& s, const common::FrameRecord& f, std::int64_t now_ms);
    void check_limits(const Station& s, const std::string& code, const std::string& cn, const KindPoint& p);
    // The value a rule is written for (a period's Avg, the real-time Rtd)
    // to the alarm events of its kind.
    void track_alarm(const Station& s, const std::string& code, const std::string& cn, const KindPoint& p);
    void on_frame(Station& s, const common::FrameRecord& f, const std::string& time, std::int64_t now_ms,
                  common::Event& message);
    void forget_old_stations();
    // Frames of one MN are one station whatever connection they came on:
    // a station that reconnects takes over what its earlier connections
    // showed, and the page drops their rows (message "merged").
    void adopt_earlier(Station& s, common::Event& message);
    void on_acceptance(const std::string& kind, const common::Event& e);

    mutable std::mutex _mutex;
    std::map<int, Station> _stations;
    std::deque<common::Event> _frames;
    std::deque<common::Event> _exchanges;
    std::deque<common::Event> _exceedances;
    Limits _limits;
    StationsFile _names;
    AlarmTracker _alarms;
    std::map<std::int64_t, AlarmEvent> _alarm_changes;  // names, ST and area by MN, when a stations file was given
    common::Event _acceptance;                          // null until an acceptance run reports
};

}  // namespace vantrel::platform
