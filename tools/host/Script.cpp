/*
 * Keeps the startup commands and a next due time per timer; Due hands out expired timers' commands
 * and reschedules them.
 */
#include "tools/host/Script.h"

namespace hostrt {

Script::Script(std::vector<std::string> startup, const std::vector<Timer>& timers, Clock::time_point start)
    : m_startup(std::move(startup)) {
    for (const Timer& t : timers) {
        const auto period = std::chrono::milliseconds(t.everyMs);
        m_entries.push_back({t, t.atStart ? start : start + period});
    }
}

std::vector<std::string> Script::Due(Clock::time_point now) {
    std::vector<std::string> out;
    for (Entry& e : m_entries) {
        if (e.next > now) continue;
        out.insert(out.end(), e.timer.commands.begin(), e.timer.commands.end());
        const auto period = std::chrono::milliseconds(e.timer.everyMs);
        e.next += period;
        // Missed runs are dropped, not caught up: period 100, due at 100, polled at 350 gives 450;
        // polled at 130 it stays on 200.
        if (e.next <= now) e.next = now + period;
    }
    return out;
}

// Without timers this is time_point::max(), so a caller must bound its wait.
Script::Clock::time_point Script::NextDue() const {
    Clock::time_point next = Clock::time_point::max();
    for (const Entry& e : m_entries)
        if (e.next < next) next = e.next;
    return next;
}

}  // namespace hostrt
