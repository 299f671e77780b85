/*
 * Counts admitted events in a one-second window that opens with the first event after the previous
 * window ended; refused ones gather in a tally that outlives the window until it is collected.
 */
#include "tools/platform/dialogue/EventBudget.h"

namespace vantrel::platform {

namespace {
constexpr auto kWindow = std::chrono::seconds(1);
}

bool EventBudget::admit(const std::string& kind, Clock::time_point now) {
    if (_per_second <= 0) return true;
    if (!_started || now - _window_start >= kWindow) {
        _started = true;
        _window_start = now;
        _shown = 0;
    }
    if (_shown < _per_second) {
        ++_shown;
        return true;
    }
    ++_folded.count;
    ++_folded.by_kind[kind];
    return false;
}

EventBudget::Folded EventBudget::take_folded(Clock::time_point now, bool all) {
    if (_folded.count == 0 || (!all && now - _window_start < kWindow)) return {};
    Folded out = std::move(_folded);
    // Moving leaves the count unchanged, so without this reset it would be reported again.
    _folded = Folded{};
    return out;
}

}  // namespace vantrel::platform
