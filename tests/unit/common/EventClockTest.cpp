/*
 * Checks the conversion between time points and local-time text, in both directions, against fixed
 * results. Each table row names its own zone, and a ZoneScope holds that zone for the length of
 * the row, so the results do not depend on the zone of the machine. TZ belongs to the whole
 * process, so rows must run one after another.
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
        // Copied before setenv, which may overwrite or free the text that getenv points to.
        if (_had) _old = old;
        setenv("TZ", zone, 1);
        // The C library keeps the zone it last read, and localtime_r need not look at TZ again by
        // itself.
        tzset();
    }
    ~ZoneScope() {
        if (_had) setenv("TZ", _old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // An unset TZ and an empty one mean different things, so the destructor must know which to
    // restore.
    bool _had = false;
    std::string _old;
};

TEST(EventClock, StampsInLocalTimeWithMillisecondsAndOffset) {
    struct Case {
        // POSIX counts offsets west of UTC as positive: CST-8 is +08:00 and NST+3:30 is -03:30.
        const char* zone;
        long long ms;  // since 1970 UTC
        const char* iso;
        const char* readable;
    };
    // The row with -1 ms needs rounding down to the second before: 23:59:59.999 of 1969, not a
    // negative millisecond part.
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
        const vantrel::common::TimePoint t{std::chrono::milliseconds(c.ms)};
        EXPECT_EQ(vantrel::common::iso_stamp(t), c.iso);
        EXPECT_EQ(vantrel::common::readable_stamp(t), c.readable);
    }
}

// The times frames carry, in the zone the station writes them in; a 17-digit
// QN adds its milliseconds.
TEST(EventClock, ReadsTheLocalTimesFramesCarry) {
    struct Case {
        const char* zone;
        const char* text;
        bool ok;
        double seconds;  // since 1970 UTC
    };
    const Case cases[] = {
        {"UTC0", "20251218124001", true, 1766061601.0},
        {"CST-8", "20251218204001", true, 1766061601.0},
        {"UTC0", "20251218124001123", true, 1766061601.123},
        {"NST+3:30", "20251218091001005", true, 1766061601.005},
        {"UTC0", "19700101000001", true, 1.0},
        {"UTC0", "20240229000000", true, 1709164800.0},
        {"UTC0", "20230229000000", false, 0},  // no 29 February in 2023
        {"UTC0", "20251218240000", false, 0},
        {"UTC0", "20251218126001", false, 0},
        {"UTC0", "20251318124001", false, 0},
        {"UTC0", "2025121812400", false, 0},       // 13 digits
        {"UTC0", "202512181240011", false, 0},     // 15
        {"UTC0", "202512181240011234", false, 0},  // 18
        {"UTC0", "2025121812400a", false, 0},
        {"UTC0", "-2025121812400", false, 0},
        {"UTC0", "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.text);
        ZoneScope zone(c.zone);
        // No row expects -7, so a parse that reports success without writing seconds fails.
        double seconds = -7;
        ASSERT_EQ(vantrel::common::parse_local_time(c.text, seconds), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(seconds, c.seconds);
        }
    }
}

}  // namespace
