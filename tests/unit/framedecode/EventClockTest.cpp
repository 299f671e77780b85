/*
 * Checks that one time point prints as a full ISO stamp and as a bare time of day, both in the
 * zone that TZ names and both with three digits of milliseconds. Each row swaps TZ in, formats and
 * compares whole texts.
 */
#include "tools/common/EventClock.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

namespace {

// Sets TZ for one test and puts the old one back; POSIX zone texts need no
// zone files, so this holds under the emulator too.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        const char* old = std::getenv("TZ");
        _had = old != nullptr;
        // Copied before setenv runs, because the pointer from getenv may not survive a change of
        // the environment.
        if (_had) _old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (_had) setenv("TZ", _old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool _had = false;
    std::string _old;
};

TEST(EventClock, StampsInLocalTimeWithMillisecondsAndOffset) {
    struct Case {
        const char* zone;
        long long ms;  // since 1970 UTC
        const char* iso;
        const char* readable;
    };
    // POSIX counts offsets west of Greenwich as positive, so CST-8 prints +08:00. One millisecond
    // before the epoch must round down to .999 of the day before, not towards zero.
    const Case cases[] = {
        {"UTC0", 1766061601123, "2025-12-18T12:40:01.123+00:00", "12:40:01.123"},
        {"CST-8", 1766061601123, "2025-12-18T20:40:01.123+08:00", "20:40:01.123"},
        {"NST+3:30", 1766061601005, "2025-12-18T09:10:01.005-03:30", "09:10:01.005"},
        {"UTC0", 0, "1970-01-01T00:00:00.000+00:00", "00:00:00.000"},
        {"UTC0", -1, "1969-12-31T23:59:59.999+00:00", "23:59:59.999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iso);
        ZoneScope zone(c.zone);
        const eventclock::TimePoint t{std::chrono::milliseconds(c.ms)};
        EXPECT_EQ(eventclock::iso_stamp(t), c.iso);
        EXPECT_EQ(eventclock::readable_stamp(t), c.readable);
    }
}

}  // namespace
