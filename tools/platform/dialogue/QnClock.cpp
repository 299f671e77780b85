/*
 * Writes times as local-time digits and hands out request times that rise by at least one
 * millisecond from call to call.
 */
#include "tools/platform/dialogue/QnClock.h"

#include <cstdio>
#include <ctime>

namespace vantrel::platform {

namespace {

std::tm local(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return tm;
}

}  // namespace

std::string local_time_text(std::chrono::system_clock::time_point t) {
    const std::tm tm = local(t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string qn_text(std::chrono::system_clock::time_point t) {
    // Floor, not a cast, so that the rest is 0 to 999 ms even for a time before 1970.
    const auto second = std::chrono::floor<std::chrono::seconds>(t);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - second).count();
    char millis[8];
    std::snprintf(millis, sizeof millis, "%03d", static_cast<int>(ms));
    return local_time_text(second) + millis;
}

std::string QnClock::next(std::chrono::system_clock::time_point now) {
    auto t = std::chrono::time_point_cast<std::chrono::milliseconds>(now);
    // With the last at 12:00:00.500, a call at .500, or after the clock was set back, gets .501
    // and the next .502.
    if (t <= _last) t = std::chrono::time_point_cast<std::chrono::milliseconds>(_last) + std::chrono::milliseconds(1);
    _last = t;
    return qn_text(t);
}

}  // namespace vantrel::platform
