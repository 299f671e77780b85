#include "tools/common/EventClock.h"

#include <cstdio>
#include <ctime>

namespace eventclock {

namespace {

struct Parts {
    std::tm local{};
    int millis = 0;
};

Parts parts_of(TimePoint t) {
    Parts p;
    const auto since = t.time_since_epoch();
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
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s.%03d%c%02ld:%02ld", date, p.millis, offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return buf;
}

}  // namespace eventclock
