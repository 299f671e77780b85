// What a bounded queue dropped, counted per reason, and told at most once
// per period with the count since the last report: a flood drops thousands
// of items a second and must not flood the console as well.
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace vantrel::platform {

class DropTally {
public:
    using Clock = std::chrono::steady_clock;

    struct Report {
        long long count = 0;                       // since the last report
        std::map<std::string, long long> reasons;  // the same, by reason
        long long total = 0;                       // since the start
    };

    explicit DropTally(Clock::duration every = std::chrono::seconds(1)) : _every(every) {}

    // Counts one drop; true when a report is due now (take() it).
    bool add(const std::string& reason, Clock::time_point now);
    // Whether drops wait to be told and their period has passed.
    bool due(Clock::time_point now) const;
    bool pending() const { return _pending.count > 0; }
    // When the drops waiting now may be told.
    Clock::time_point next_report() const { return _reported ? _last + _every : Clock::time_point::min(); }
    // The drops since the last report; starts the next period.
    Report take(Clock::time_point now);

    long long total() const { return _total; }
    const std::map<std::string, long long>& totals() const { return _totals; }

private:
    const Clock::duration _every;
    Report _pending;
    std::map<std::string, long long> _totals;
    long long _total = 0;
    Clock::time_point _last{};
    bool _reported = false;
};

}  // namespace vantrel::platform
