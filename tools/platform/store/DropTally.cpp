/*
 * Counts each drop into running totals and a pending part: the first report is due at once, later
 * ones a period after the last take(), which empties the pending part but keeps the totals.
 */
#include "tools/platform/store/DropTally.h"

namespace vantrel::platform {

bool DropTally::add(const std::string& reason, Clock::time_point now) {
    ++_pending.count;
    ++_pending.reasons[reason];
    ++_totals[reason];
    ++_total;
    return due(now);
}

bool DropTally::due(Clock::time_point now) const { return pending() && (!_reported || now - _last >= _every); }

DropTally::Report DropTally::take(Clock::time_point now) {
    Report out;
    out.count = _pending.count;
    out.reasons.swap(_pending.reasons);
    out.total = _total;
    _pending.count = 0;
    _last = now;
    _reported = true;
    return out;
}

}  // namespace vantrel::platform
