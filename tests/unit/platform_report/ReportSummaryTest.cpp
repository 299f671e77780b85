/*
 * Builds report inputs by hand and checks what summarise() makes of them. day_window() or
 * month_window() sets the span, the records supply the values, and the expected start and current
 * time bound the completeness check. Out come figures per factor taken from one kind of data,
 * completeness per kind, and alarms where limits are given. All times are derived from the
 * window's start, so the tests do not depend on the time zone's offset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/platform/report/ReportSummary.h"

namespace {

using vantrel::platform::day_window;
using vantrel::platform::month_window;
using vantrel::platform::ReportInputs;
using vantrel::platform::ReportKind;
using vantrel::platform::ReportRecord;
using vantrel::platform::ReportWindow;
using vantrel::platform::summarise;

constexpr std::int64_t kMin = 60000;
constexpr std::int64_t kHour = 60 * kMin;

ReportWindow day(const char* text) {
    ReportWindow w;
    EXPECT_TRUE(day_window(text, w)) << text;
    return w;
}

// Adds four records with the same time and code, one per field; summarise() counts them together
// as one hour.
void add_hour(std::vector<ReportRecord>& out, std::int64_t t, const char* code, double avg, double min, double max,
              double cou, const char* flag = "N") {
    for (const auto& [field, v] :
         {std::pair<const char*, double>{"Avg", avg}, {"Min", min}, {"Max", max}, {"Cou", cou}}) {
        out.push_back({"2061", t, code, field, v, flag});
    }
}

TEST(ReportWindow, DaysAndMonthsAreLocalMidnights) {
    const ReportWindow d = day("2026-02-28");
    EXPECT_EQ(d.to_ms - d.from_ms, 24 * kHour);
    ReportWindow m;
    ASSERT_TRUE(month_window("2024-02", m));
    EXPECT_EQ(m.kind, ReportKind::Month);
    EXPECT_EQ(m.to_ms - m.from_ms, 29 * 24 * kHour) << "a leap February";
    ASSERT_TRUE(month_window("2026-12", m));
    EXPECT_EQ(m.to_ms - m.from_ms, 31 * 24 * kHour) << "December runs into the next year";
    // In turn: a day the month lacks, a month 13, a one-digit month, no dashes, a stray letter, a
    // date before 1970, and nothing at all.
    for (const char* bad : {"2026-02-29", "2026-13-01", "2026-1-01", "20260101", "2026-01-0x", "1969-12-31", ""}) {
        ReportWindow ignored;
        EXPECT_FALSE(day_window(bad, ignored)) << bad;
    }
    for (const char* bad : {"2026-00", "2026-13", "2026-1", "2026/01", "202601"}) {
        ReportWindow ignored;
        EXPECT_FALSE(month_window(bad, ignored)) << bad;
    }
}

TEST(ReportSummary, ADayFromItsHours) {
    // Three hours of COD (mg/L, Cou in kg); the third flagged as
    // calibration: left out of the figures and counted apart. The second
    // hour came twice (an upload and its history answer): counted once.
    ReportInputs in;
    in.mn = "A1";
    in.window = day("2026-12-18");
    const std::int64_t t0 = in.window.from_ms;
    add_hour(in.records, t0, "w01018", 20, 10, 30, 1.5);
    add_hour(in.records, t0 + kHour, "w01018", 40, 35, 60, 2.5);
    add_hour(in.records, t0 + kHour, "w01018", 40, 35, 60, 2.5);
    add_hour(in.records, t0 + 2 * kHour, "w01018", 99, 99, 99, 9, "C");
    add_hour(in.records, t0 + 24 * kHour, "w01018", 1, 1, 1, 1);  // the next day
    in.records.push_back({"2051", t0, "w01018", "Avg", 5, "N"});  // minutes do not make a day with hours
    in.expected_from_ms = t0;
    // The present lies past the window's end, so all 24 hours are due.
    in.now_ms = t0 + 48 * kHour;
    const auto r = summarise(in);
    EXPECT_EQ(r.source_cn, "2061");
    ASSERT_EQ(r.factors.size(), 1u);
    const auto& f = r.factors[0];
    EXPECT_EQ(f.code, "w01018");
    // (20 + 40) / 2 = 30. Counting the repeated hour twice would give 33.3 here and 6.5 instead of
    // 4.0 for Cou.
    EXPECT_DOUBLE_EQ(*f.avg, 30);
    EXPECT_DOUBLE_EQ(*f.min, 10);
    EXPECT_DOUBLE_EQ(*f.max, 60);
    EXPECT_DOUBLE_EQ(*f.cou, 4.0);
    EXPECT_EQ(f.records, 2u);
    EXPECT_EQ(f.invalid, 1u);

    // Completeness of the hours: 3 of 24 received, 2 valid.
    ASSERT_EQ(r.completeness.size(), 2u);
    // Minutes come first and hours second, whichever kind supplied the figures.
    const auto& hours = r.completeness[1];
    EXPECT_EQ(hours.cn, "2061");
    EXPECT_EQ(hours.figures.expected, 24);
    EXPECT_EQ(hours.figures.received, 3);
    EXPECT_EQ(hours.figures.valid, 2);
    ASSERT_EQ(hours.figures.missing.size(), 1u);
    // The flagged third hour still counts as received, so the gap starts at hour 3 and runs on as
    // one range.
    EXPECT_EQ(hours.figures.missing[0].first, t0 + 3 * kHour);
}

TEST(ReportSummary, FallsBackToTheFinerKindAndLearnsTheMinuteInterval) {
    ReportInputs in;
    in.mn = "A1";
    in.window = day("2026-12-18");
    const std::int64_t t0 = in.window.from_ms;
    // Ten periods from 00:00 to 00:45, five minutes apart; this spacing is all that tells
    // summarise() the interval, as none is given.
    for (int i = 0; i < 10; ++i) {
        in.records.push_back({"2051", t0 + i * 5 * kMin, "w00000", "Avg", double(i), "N"});
        in.records.push_back({"2051", t0 + i * 5 * kMin, "w00000", "Cou", 0.5, "N"});
    }
    in.expected_from_ms = t0 + 12 * kHour;  // first seen at noon: the morning is not missing
    in.now_ms = t0 + 13 * kHour;            // and the afternoon is not over
    in.records.push_back({"2051", t0 + 12 * kHour, "w00000", "Avg", 1, "N"});
    const auto r = summarise(in);
    EXPECT_EQ(r.source_cn, "2051");
    ASSERT_EQ(r.factors.size(), 1u);
    // Ten times 0.5; records from before the expected start still count in the figures.
    EXPECT_DOUBLE_EQ(*r.factors[0].cou, 5.0);
    const auto& minutes = r.completeness[0];
    EXPECT_EQ(minutes.period_ms, 5 * kMin) << "learned from the records";
    EXPECT_EQ(minutes.figures.expected, 12) << "noon to 13:00 in 5-minute periods";
    // Only the noon record lies between the expected start and now. The ten morning records are
    // outside that span and leave this count alone.
    EXPECT_EQ(minutes.figures.received, 1);
}

TEST(ReportSummary, ExceedancesOnTheKindsTheRuleNames) {
    ReportInputs in;
    in.mn = "A1";
    in.window = day("2026-12-18");
    const std::int64_t t0 = in.window.from_ms;
    const double cod[] = {40, 55, 70, 45, 52};
    // Against an upper limit of 50, hours 1 and 2 (55 and 70) exceed, hour 3 (45) does not, and
    // hour 4 (52) exceeds again.
    for (int i = 0; i < 5; ++i) add_hour(in.records, t0 + i * kHour, "w01018", cod[i], 0, 0, 0);
    in.records.push_back({"2011", t0, "w01018", "Rtd", 500, "N"});  // a real-time spike: not what the rule is for
    std::string error;
    ASSERT_TRUE(
        vantrel::platform::parse_limits(R"({"*": {"w01018": {"upper": 50, "kinds": ["hour"]}}})", in.limits, error));
    in.now_ms = t0 + 24 * kHour;
    const auto r = summarise(in);
    ASSERT_EQ(r.alarms.size(), 2u);
    EXPECT_EQ(r.alarms[0].start_ms, t0 + kHour);
    // An alarm ends at the start of the first record back within the limit, here hour 3.
    EXPECT_EQ(r.alarms[0].end_ms, t0 + 3 * kHour);
    EXPECT_EQ(r.alarms[0].peak, 70);
    EXPECT_EQ(r.alarms[1].start_ms, t0 + 4 * kHour);
    // No record follows the 52, so nothing closes the second alarm, although the day itself is
    // over.
    EXPECT_TRUE(r.alarms[1].open());
}

}  // namespace
