/*
 * Converts between system clock time points and text in the process's local time zone, so the same
 * instant reads differently under another zone. Both stamps split the time through one helper and
 * so agree on the second and its milliseconds, which std::tm cannot hold. Parsing goes the
 * opposite way, through mktime.
 */
#include "tools/common/EventClock.h"

#include <cstdio>
#include <ctime>

#include "tools/common/FieldWarnings.h"

namespace vantrel::common {

namespace {

struct Parts {
    std::tm local{};
    int millis = 0;
};

Parts parts_of(TimePoint t) {
    Parts p;
    const auto since = t.time_since_epoch();
    // duration_cast truncates toward zero: 1 ms before 1970 splits into 0 s and -1 ms, which the
    // borrow turns into second -1 and 999 ms.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
    if (ms < 0) {  // before 1970: borrow a second
        ms += 1000;
        seconds -= std::chrono::seconds(1);
    }
    const std::time_t tt = static_cast<std::time_t>(seconds.count());
    localtime_r(&tt, &p.local);
    p.millis = static_cast<int>(ms);
    return p;
}

}  // namespace

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Clock system_clock() {
    return [] { return std::chrono::system_clock::now(); };
}

std::string readable_stamp(TimePoint t) {
    const Parts p = parts_of(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", p.local.tm_hour, p.local.tm_min, p.local.tm_sec, p.millis);
    return buf;
}

std::string iso_stamp(TimePoint t) {
    const Parts p = parts_of(t);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &p.local);
    const long offset = p.local.tm_gmtoff;  // seconds east of UTC
    // The sign is dropped before dividing so that hours and minutes both print without one: -12600
    // s is 210 minutes, written -03:30.
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s.%03d%c%02ld:%02ld", date, p.millis, offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return buf;
}

bool parse_local_time(const std::string& text, double& seconds) {
    // This must come before the stoi calls, which throw on text that does not start with a number.
    if ((text.size() != 14 && text.size() != 17) || !is_real_time(text)) return false;
    std::tm tm{};
    tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(text.substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(text.substr(6, 2));
    tm.tm_hour = std::stoi(text.substr(8, 2));
    tm.tm_min = std::stoi(text.substr(10, 2));
    tm.tm_sec = std::stoi(text.substr(12, 2));
    // Lets mktime work out whether daylight saving applies; the 0 left by tm{} would mean standard
    // time and shift summer times.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    seconds = static_cast<double>(t) + (text.size() == 17 ? std::stoi(text.substr(14, 3)) / 1000.0 : 0.0);
    return true;
}

}  // namespace vantrel::common
