// A station's daily (日报) or monthly (月报) report, computed from its stored
// records: per factor Avg/Min/Max and the discharge total, the exceedance
// events and the completeness of each data kind.
//
// A day is summarised from its hourly records (2061), a month from its
// daily ones (2031); when a station sent none of those, from the next finer
// kind it did send (minutes for a day, hours for a month), and the report
// says which. Averages, minima, maxima and totals take valid records only
// (flag N, or no flag); the others are counted apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/platform/monitor/AlarmTracker.h"
#include "tools/platform/monitor/Completeness.h"
#include "tools/platform/monitor/Limits.h"

namespace vantrel::platform {

enum class ReportKind { Day, Month };

struct ReportWindow {
    ReportKind kind = ReportKind::Day;
    std::string label;                    // "2026-12-18" or "2026-12"
    std::int64_t from_ms = 0, to_ms = 0;  // local midnight to local midnight
};

// "YYYY-MM-DD" or "YYYY-MM" as the local window it names; false for a text
// that is no real date.
bool day_window(const std::string& text, ReportWindow& out);
bool month_window(const std::string& text, ReportWindow& out);

// One stored value of a data upload or a history answer.
struct ReportRecord {
    std::string cn;  // 2011, 2051, 2061, 2031
    std::int64_t data_time_ms = 0;
    std::string code, field;  // "w01018", "Avg"
    double number = 0;
    std::string flag;  // the factor's flag, or empty
};

struct FactorSummary {
    std::string code;
    std::optional<double> avg, min, max, cou;
    std::size_t records = 0;  // valid records of the source kind
    std::size_t invalid = 0;  // records flagged other than N
};

struct KindCompleteness {
    std::string cn;
    std::int64_t period_ms = 0;
    Completeness figures;
};

struct ReportSummary {
    std::string mn;
    ReportWindow window;
    std::string source_cn;  // the kind the factors were summarised from, or empty for none
    std::vector<FactorSummary> factors;
    std::vector<KindCompleteness> completeness;
    std::vector<AlarmEvent> alarms;  // events of the window's values (one open at its start begins there)
    double threshold = kDefaultCompletenessThreshold;
};

struct ReportInputs {
    std::string mn;
    ReportWindow window;
    std::vector<ReportRecord> records;               // of the window, any order, duplicates allowed
    std::int64_t expected_from_ms = 0;               // when the station was first expected (first seen)
    std::int64_t now_ms = 0;                         // a window reaching into the future ends here
    std::optional<std::int64_t> minute_interval_ms;  // declared; else learned from the records
    Limits limits;
    double threshold = kDefaultCompletenessThreshold;
};

ReportSummary summarise(ReportInputs inputs);

// The usual gap between a station's minute records, for a station whose
// interval is not declared: the most frequent one, at least a minute.
std::int64_t learned_interval_ms(const std::vector<ReportRecord>& records, const std::string& cn);

}  // namespace vantrel::platform
