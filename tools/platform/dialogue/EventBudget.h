// A cap on the events one station may cause per second. A station that
// floods must not flood the operator's screen or a test's log: the events
// over the cap are folded into a count, by kind, reported once the second
// is over.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

namespace vantrel::platform {

class EventBudget {
public:
    using Clock = std::chrono::steady_clock;

    // At most `per_second` events in each second; 0: no cap.
    explicit EventBudget(int per_second) : _per_second(per_second) {}

    // True when an event of this kind may be shown now; false counts it.
    bool admit(const std::string& kind, Clock::time_point now);

    struct Folded {
        std::size_t count = 0;
        std::map<std::string, std::size_t> by_kind;
    };
    // The events folded in a second that is over (count 0 when none), each
    // handed out once; `all` also takes those of the second still running.
    Folded take_folded(Clock::time_point now, bool all = false);

private:
    const int _per_second;
    Clock::time_point _window_start{};
    bool _started = false;
    int _shown = 0;  // in the current second
    Folded _folded;
};

}  // namespace vantrel::platform
