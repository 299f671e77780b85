/*
 * Turns a date text into a local-time window and reduces a station's records to the figures of
 * that window. summarise first sorts, dedupes and clips the records; the later steps read that one
 * list, and find_alarms depends on its time order. Factor figures come from a single data kind,
 * completeness from the distinct DataTimes of each kind, and exceedances from the kinds a limit
 * applies to. No clock is read: the present time comes in with the inputs.
 */
#include "tools/platform/report/ReportSummary.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <tuple>

namespace vantrel::platform {

namespace {

constexpr std::int64_t kMinuteMs = 60000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// Local midnight of a date in milliseconds since 1970. mktime normalises an excess day, so 32
// December 2026 gives 1 January 2027; day_window relies on this for its end. With tm_isdst at -1
// the C library decides on summer time, so a local day may last 23 or 25 hours.
std::optional<std::int64_t> local_ms(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = -1;
    const std::time_t s = std::mktime(&t);
    if (s == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(s) * 1000;
}

bool digits_at(const std::string& text, std::size_t at, std::size_t n) {
    for (std::size_t i = at; i < at + n; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

int number_at(const std::string& text, std::size_t at, std::size_t n) { return std::stoi(text.substr(at, n)); }

// month must be 1 to 12, since it indexes the table; day_window tests it earlier in the same
// condition.
int days_in(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

bool valid_flag(const std::string& flag) { return flag.empty() || flag == "N"; }

// The kind a summary is made of, and the finer one to fall back on.
std::vector<std::string> source_kinds(ReportKind kind) {
    return kind == ReportKind::Day ? std::vector<std::string>{"2061", "2051"}
                                   : std::vector<std::string>{"2031", "2061"};
}

// by_code is ordered, so the factors come out sorted by code. A factor enters it before its flag
// is looked at, so one with invalid records only is still listed, without figures.
void summarise_factors(const std::vector<ReportRecord>& records, const std::string& cn, ReportSummary& out) {
    std::map<std::string, FactorSummary> by_code;
    std::map<std::string, std::pair<double, std::size_t>> avg_sums;
    for (const auto& r : records) {
        if (r.cn != cn) continue;
        FactorSummary& f = by_code[r.code];
        f.code = r.code;
        if (!valid_flag(r.flag)) {
            // Counted on Avg alone, or a record with Avg, Min and Max would count three times.
            if (r.field == "Avg") ++f.invalid;
            continue;
        }
        if (r.field == "Avg") {
            auto& sum = avg_sums[r.code];
            sum.first += r.number;
            ++sum.second;
            ++f.records;
        } else if (r.field == "Min") {
            f.min = f.min ? std::min(*f.min, r.number) : r.number;
        } else if (r.field == "Max") {
            f.max = f.max ? std::max(*f.max, r.number) : r.number;
        } else if (r.field == "Cou") {
            f.cou = (f.cou ? *f.cou : 0.0) + r.number;
        }
    }
    for (auto& [code, f] : by_code) {
        const auto sum = avg_sums.find(code);
        // A plain mean of the period averages, not weighted by flow: 2 and 4 give 3.
        if (sum != avg_sums.end() && sum->second.second > 0) f.avg = sum->second.first / double(sum->second.second);
        out.factors.push_back(f);
    }
}

// Uses a fresh tracker, so nothing before the window counts. The records must be in time order, as
// summarise leaves them. Closed and still open events end up in one list, sorted by start.
void find_alarms(const std::vector<ReportRecord>& records, const ReportInputs& in, ReportSummary& out) {
    if (in.limits.empty()) return;
    AlarmTracker tracker;
    for (const auto& r : records) {
        // The value a rule is written for: the average of a period, the
        // real-time value itself.
        if (r.field != (r.cn == "2011" ? "Rtd" : "Avg")) continue;
        const FactorLimit* limit = limit_for(in.limits, in.mn, r.code);
        if (!limit || !limit->applies_to(r.cn) || !valid_flag(r.flag)) continue;
        tracker.observe(in.mn, r.code, r.cn, r.data_time_ms, r.number, AlarmLimit{limit->lower, limit->upper});
    }
    for (const auto& e : tracker.closed_events()) out.alarms.push_back(e);
    for (const auto& e : tracker.open_events()) out.alarms.push_back(e);
    std::sort(out.alarms.begin(), out.alarms.end(), [](const AlarmEvent& a, const AlarmEvent& b) {
        return std::tie(a.start_ms, a.code, a.cn) < std::tie(b.start_ms, b.code, b.cn);
    });
}

}  // namespace

bool day_window(const std::string& text, ReportWindow& out) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits_at(text, 0, 4) || !digits_at(text, 5, 2) ||
        !digits_at(text, 8, 2))
        return false;
    const int y = number_at(text, 0, 4), m = number_at(text, 5, 2), d = number_at(text, 8, 2);
    if (y < 1970 || m < 1 || m > 12 || d < 1 || d > days_in(y, m)) return false;
    const auto from = local_ms(y, m, d), to = local_ms(y, m, d + 1);
    if (!from || !to) return false;
    out = ReportWindow{ReportKind::Day, text, *from, *to};
    return true;
}

bool month_window(const std::string& text, ReportWindow& out) {
    if (text.size() != 7 || text[4] != '-' || !digits_at(text, 0, 4) || !digits_at(text, 5, 2)) return false;
    const int y = number_at(text, 0, 4), m = number_at(text, 5, 2);
    if (y < 1970 || m < 1 || m > 12) return false;
    const auto from = local_ms(y, m, 1), to = local_ms(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1);
    if (!from || !to) return false;
    out = ReportWindow{ReportKind::Month, text, *from, *to};
    return true;
}

// The set makes the many values of one DataTime count once and puts the times in order. Times of
// 0, 10, 20 and 40 minutes give the gap 10 twice and 20 once, so the answer is 10 minutes. With
// fewer than two times it is one minute.
std::int64_t learned_interval_ms(const std::vector<ReportRecord>& records, const std::string& cn) {
    std::set<std::int64_t> times;
    for (const auto& r : records) {
        if (r.cn == cn) times.insert(r.data_time_ms);
    }
    std::map<std::int64_t, std::size_t> gaps;
    std::int64_t previous = -1;
    for (const auto t : times) {
        if (previous >= 0) ++gaps[t - previous];
        previous = t;
    }
    std::int64_t best = kMinuteMs;
    std::size_t count = 0;
    for (const auto& [gap, n] : gaps) {
        // Gaps rise through the map and only a higher count replaces the best, so on a tie the
        // shorter gap wins.
        if (n > count && gap >= kMinuteMs) best = gap, count = n;
    }
    return best;
}

ReportSummary summarise(ReportInputs in) {
    ReportSummary out;
    out.mn = in.mn;
    out.window = in.window;
    out.threshold = in.threshold;

    // One value per kind, DataTime, code and field: an upload and its
    // history answer are the same record.
    std::sort(in.records.begin(), in.records.end(), [](const ReportRecord& a, const ReportRecord& b) {
        return std::tie(a.data_time_ms, a.cn, a.code, a.field) < std::tie(b.data_time_ms, b.cn, b.code, b.field);
    });
    in.records.erase(std::unique(in.records.begin(), in.records.end(),
                                 [](const ReportRecord& a, const ReportRecord& b) {
                                     return a.data_time_ms == b.data_time_ms && a.cn == b.cn && a.code == b.code &&
                                            a.field == b.field;
                                 }),
                     in.records.end());
    // The window is half open: a record at exactly to_ms belongs to the next one.
    in.records.erase(std::remove_if(in.records.begin(), in.records.end(),
                                    [&](const ReportRecord& r) {
                                        return r.data_time_ms < in.window.from_ms || r.data_time_ms >= in.window.to_ms;
                                    }),
                     in.records.end());

    // The first kind with at least one record is used alone: a single hourly record keeps a day
    // from being computed from minutes.
    for (const auto& cn : source_kinds(in.window.kind)) {
        const bool any =
            std::any_of(in.records.begin(), in.records.end(), [&](const ReportRecord& r) { return r.cn == cn; });
        if (!any) continue;
        out.source_cn = cn;
        summarise_factors(in.records, cn, out);
        break;
    }

    const std::int64_t minute =
        in.minute_interval_ms ? *in.minute_interval_ms : learned_interval_ms(in.records, "2051");
    std::vector<std::pair<std::string, std::int64_t>> kinds = {{"2051", minute}, {"2061", kHourMs}};
    if (in.window.kind == ReportKind::Month) kinds.emplace_back("2031", kDayMs);
    const std::int64_t from = std::max(in.window.from_ms, in.expected_from_ms);
    // A running window is cut at now: a day read at 10:00 expects data up to 10:00. The inner max
    // keeps an early now from pulling the end before from.
    const std::int64_t to = std::min(in.window.to_ms, std::max(in.now_ms, from));
    for (const auto& [cn, period] : kinds) {
        std::vector<PeriodRecord> periods;
        std::map<std::int64_t, bool> valid;  // per DataTime: every factor's flag valid
        for (const auto& r : in.records) {
            if (r.cn != cn) continue;
            // emplace leaves an existing entry alone, so one bad flag marks the whole DataTime
            // invalid, whatever the order of its factors.
            auto [it, fresh] = valid.emplace(r.data_time_ms, true);
            if (!valid_flag(r.flag)) it->second = false;
        }
        for (const auto& [t, ok] : valid) periods.push_back({t, ok});
        out.completeness.push_back(
            {cn, period, completeness(period, local_midnight_ms(in.window.from_ms), from, to, std::move(periods))});
    }
    find_alarms(in.records, in, out);
    return out;
}

}  // namespace vantrel::platform
