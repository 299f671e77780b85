// How complete a station's data of one kind is over a time window, as an
// environmental authority reads it:
//   transmission rate (传输率)   = periods received ÷ periods expected
//   valid-data rate (有效率)     = periods received valid ÷ periods received
//   effective rate (传输有效率)   = their product = periods received valid ÷ periods expected
// A period is one slot of the kind's interval, counted from the window's
// anchor (local midnight for minute, hour and day data, so that the slots
// are the DataTimes a station stamps). A station is expected for the whole
// window from when it was first expected (the later of the window's start
// and the time it was declared or first seen) up to the window's end or
// now, so time offline counts as missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vantrel::platform {

struct PeriodRecord {
    std::int64_t data_time_ms = 0;
    bool valid = true;  // every factor's flag marks the value valid
};

struct Completeness {
    std::int64_t expected = 0;
    std::int64_t received = 0;  // distinct periods with at least one record
    std::int64_t valid = 0;     // of those, periods with a valid record
    // Missing periods as [from, to) ranges, merged, oldest first; at most
    // kMaxMissingRanges, the rest counted in missing_ranges_more.
    std::vector<std::pair<std::int64_t, std::int64_t>> missing;
    std::size_t missing_ranges_more = 0;

    double transmission_rate() const { return expected > 0 ? double(received) / double(expected) : 0.0; }
    double valid_rate() const { return received > 0 ? double(valid) / double(received) : 0.0; }
    double effective_rate() const { return expected > 0 ? double(valid) / double(expected) : 0.0; }
};

constexpr std::size_t kMaxMissingRanges = 200;
// The share an authority usually asks for.
constexpr double kDefaultCompletenessThreshold = 0.9;

// period_ms: the kind's interval; anchor_ms: a time on the slot grid (local
// midnight); [from_ms, to_ms): where the station was expected. Records
// outside the window are ignored; two records of one period count once.
Completeness completeness(std::int64_t period_ms, std::int64_t anchor_ms, std::int64_t from_ms, std::int64_t to_ms,
                          std::vector<PeriodRecord> records);

// Local midnight of the day holding t (ms since 1970).
std::int64_t local_midnight_ms(std::int64_t t_ms);

}  // namespace vantrel::platform
