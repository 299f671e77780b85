/*
 * Keeps one next due time per timer: the constructor sets it, due() moves it on while gathering
 * commands, and next_due() reports the earliest.
 */
#include "tools/hostrt/Script.h"

namespace vantrel::host {

Script::Script(std::vector<std::string> startup, const std::vector<Timer>& timers, Clock::time_point start)
    : _startup(std::move(startup)) {
    for (const Timer& t : timers) {
        const auto period = std::chrono::milliseconds(t.every_ms);
        _entries.push_back({t, t.at_start ? start : start + period});
    }
}

std::vector<std::string> Script::due(Clock::time_point now) {
    std::vector<std::string> out;
    for (Entry& e : _entries) {
        if (e.next > now) continue;
        out.insert(out.end(), e.timer.commands.begin(), e.timer.commands.end());
        const auto period = std::chrono::milliseconds(e.timer.every_ms);
        e.next += period;
        // With a 1000 ms period due at 5000, a call at 5300 leaves 6000; a call at 7200 finds 6000
        // already past and sets 8200.
        if (e.next <= now) e.next = now + period;
    }
    return out;
}

Script::Clock::time_point Script::next_due() const {
    Clock::time_point next = Clock::time_point::max();
    for (const Entry& e : _entries)
        if (e.next < next) next = e.next;
    return next;
}

}  // namespace vantrel::host
