// Exceedances as events: a factor of a station, on one data kind, past its
// limit from the first value that crossed it to the first value back
// inside, with the peak and the values that opened and closed it, and who
// acknowledged it. Limits are written for averages of a kind (an hour's
// Avg, a day's Avg, or the real-time value), so each kind has its own
// events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vantrel::platform {

struct AlarmLimit {
    std::optional<double> lower, upper;
};

struct AlarmEvent {
    std::int64_t id = 0;
    std::string mn, code, cn;  // station, factor, data kind
    bool above = true;         // past the upper limit (or under the lower one)
    double limit = 0;
    std::int64_t start_ms = 0;           // DataTime of the value that opened it
    std::optional<std::int64_t> end_ms;  // DataTime of the first value back inside
    double opening_value = 0, peak = 0;
    std::optional<double> closing_value;
    std::size_t values = 0;  // values past the limit
    std::string acknowledged_by;
    std::optional<std::int64_t> acknowledged_ms;

    bool open() const { return !end_ms; }
    std::int64_t duration_ms(std::int64_t now_ms) const { return (end_ms ? *end_ms : now_ms) - start_ms; }
};

class AlarmTracker {
public:
    // Closed events kept for the page and the API; older ones are in the store.
    static constexpr std::size_t kMaxClosed = 1000;
    // Open events at most, one per station, factor and kind.
    static constexpr std::size_t kMaxOpen = 10000;

    // A value of a factor at its DataTime. Values older than the newest one
    // seen for the same station, factor and kind (a history answer) do not
    // move events. Returns the event the value opened, extended or closed.
    const AlarmEvent* observe(const std::string& mn, const std::string& code, const std::string& cn,
                              std::int64_t data_time_ms, double value, const AlarmLimit& limit);
    // False for an unknown id or an empty name.
    bool acknowledge(std::int64_t id, const std::string& who, std::int64_t now_ms);
    // Events from the store after a restart: open ones are carried on.
    void restore(const std::vector<AlarmEvent>& events);

    std::vector<AlarmEvent> open_events() const;
    const std::deque<AlarmEvent>& closed_events() const { return _closed; }
    const AlarmEvent* find(std::int64_t id) const;
    std::size_t dropped() const { return _dropped; }

private:
    using Key = std::tuple<std::string, std::string, std::string>;
    void close(std::map<Key, AlarmEvent>::iterator it, std::int64_t data_time_ms, double value);

    std::map<Key, AlarmEvent> _open;
    std::map<Key, std::int64_t> _newest;  // DataTime of the newest value per key
    std::deque<AlarmEvent> _closed;
    std::int64_t _next_id = 1;
    std::size_t _dropped = 0;
};

}  // namespace vantrel::platform
