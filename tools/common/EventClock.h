// The time every event of the tools carries: local time with milliseconds on
// readable lines, ISO 8601 with the UTC offset in JSON; and the local times
// that frames carry, read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vantrel::common {

using TimePoint = std::chrono::system_clock::time_point;
// Where the time comes from; tests pass a fixed one.
using Clock = std::function<TimePoint()>;

Clock system_clock();

// The system clock's now in ms since 1970, as the store and the web view
// stamp what they keep.
std::int64_t now_ms();

// "12:40:01.123"
std::string readable_stamp(TimePoint t);
// "2026-12-18T12:40:01.123+00:00"
std::string iso_stamp(TimePoint t);

// The local time a station writes (DataTime, QN, SystemTime):
// "yyyyMMddHHmmss", or "yyyyMMddHHmmsszzz" with milliseconds, as seconds
// since 1970; false when the text names no real time.
bool parse_local_time(const std::string& text, double& seconds);

}  // namespace vantrel::common
