/*
 * Feeds completeness() lists of PeriodRecord, each a start time with a valid flag, and checks the
 * expected, received and valid counts, the rates and the missing ranges it returns. Period,
 * anchor, window and times are all in milliseconds, and a window includes its start but not its
 * end. The table test varies the window and grid, and a further test overfills the list of missing
 * ranges. The last test checks local_midnight_ms() alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/platform/monitor/Completeness.h"

namespace {

using vantrel::platform::completeness;
using vantrel::platform::PeriodRecord;

constexpr std::int64_t kMin = 60000;
constexpr std::int64_t kHour = 60 * kMin;
constexpr std::int64_t kDay = 24 * kHour;

TEST(Completeness, CountsPeriodsReceivedValidAndMissing) {
    // A day of 5-minute data: 288 periods; hours 2 and 3 offline, 12
    // periods flagged as calibration, one period sent twice.
    std::vector<PeriodRecord> records;
    for (std::int64_t t = 0; t < kDay; t += 5 * kMin) {
        // The two skipped hours are 2 x 12 = 24 periods, which leaves 288 - 24 = 264 received.
        if (t >= 2 * kHour && t < 4 * kHour) continue;
        // Hour 10 is received but invalid, so its 12 periods lower only the valid count: 264 - 12
        // = 252.
        records.push_back({t, !(t >= 10 * kHour && t < 11 * kHour)});
    }
    records.push_back({0, false});  // the same period again, invalid: the valid one counts
    const auto c = completeness(5 * kMin, 0, 0, kDay, records);
    EXPECT_EQ(c.expected, 288);
    EXPECT_EQ(c.received, 288 - 24);
    EXPECT_EQ(c.valid, 288 - 24 - 12);
    // Each rate has its own base: received over expected, valid over received, and valid over
    // expected, which is the product of the first two.
    EXPECT_DOUBLE_EQ(c.transmission_rate(), 264.0 / 288);
    EXPECT_DOUBLE_EQ(c.valid_rate(), 252.0 / 264);
    EXPECT_DOUBLE_EQ(c.effective_rate(), 252.0 / 288);
    ASSERT_EQ(c.missing.size(), 1u);
    // Adjoining empty slots merge into one range whose end is the start of the next slot received.
    EXPECT_EQ(c.missing[0], std::make_pair(2 * kHour, 4 * kHour));
}

TEST(Completeness, WindowsAndGrids) {
    struct Case {
        const char* what;
        std::int64_t period, anchor, from, to;
        std::vector<std::int64_t> times;
        std::int64_t expected, received;
        std::vector<std::pair<std::int64_t, std::int64_t>> missing;
    };
    // Slots start at the anchor plus whole periods. A window from 0 to 90 min with hourly slots
    // expects those at 0 and 1 h, and the missing range then runs to 2 h, past the window's end. A
    // window from 30 min leaves out the slot begun at 0.
    const Case cases[] = {
        {"nothing received", kHour, 0, 0, 3 * kHour, {}, 3, 0, {{0, 3 * kHour}}},
        {"expected from mid-period: the first whole slot",
         kHour,
         0,
         30 * kMin,
         3 * kHour,
         {kHour, 2 * kHour},
         2,
         2,
         {}},
        {"window up to now, mid-period: the slot begun counts",
         kHour,
         0,
         0,
         90 * kMin,
         {0},
         2,
         1,
         {{kHour, 2 * kHour}}},
        {"records outside the window are ignored", kHour, 0, kHour, 2 * kHour, {0, kHour, 2 * kHour}, 1, 1, {}},
        {"off-grid DataTimes fall in their slot", kHour, 0, 0, 2 * kHour, {59 * kMin, 61 * kMin}, 2, 2, {}},
        {"an anchor other than 0 (local midnight)",
         kDay,
         -8 * kHour,
         -8 * kHour,
         2 * kDay - 8 * kHour,
         {kDay - 8 * kHour},
         2,
         1,
         {{-8 * kHour, kDay - 8 * kHour}}},
        {"gaps at both ends and inside",
         kMin,
         0,
         0,
         6 * kMin,
         {kMin, 3 * kMin},
         6,
         2,
         {{0, kMin}, {2 * kMin, 3 * kMin}, {4 * kMin, 6 * kMin}}},
        {"empty window", kMin, 0, 5, 5, {5}, 0, 0, {}},
    };
    for (const auto& c : cases) {
        std::vector<PeriodRecord> records;
        for (auto t : c.times) records.push_back({t, true});
        const auto got = completeness(c.period, c.anchor, c.from, c.to, records);
        EXPECT_EQ(got.expected, c.expected) << c.what;
        EXPECT_EQ(got.received, c.received) << c.what;
        EXPECT_EQ(got.missing, c.missing) << c.what;
    }
}

TEST(Completeness, ListsAtMostSoManyMissingRanges) {
    std::vector<PeriodRecord> records;
    // A record every second minute leaves 500 one-minute gaps, none touching another, so none can
    // merge.
    for (std::int64_t t = 0; t < 1000 * kMin; t += 2 * kMin) records.push_back({t, true});
    const auto c = completeness(kMin, 0, 0, 1000 * kMin, records);
    EXPECT_EQ(c.missing.size(), vantrel::platform::kMaxMissingRanges);
    // Ranges beyond the cap are counted, not lost: listed plus uncounted-in-list makes all 500.
    EXPECT_EQ(c.missing.size() + c.missing_ranges_more, 500u);
}

TEST(Completeness, LocalMidnightIsADayStart) {
    const std::int64_t t = 1766100000000;  // an afternoon in December 2025
    const std::int64_t midnight = vantrel::platform::local_midnight_ms(t);
    EXPECT_LE(midnight, t);
    EXPECT_GT(midnight, t - kDay);
    // A midnight maps to itself, so applying the function twice does not slip back a day.
    EXPECT_EQ(vantrel::platform::local_midnight_ms(midnight), midnight);
}

}  // namespace
