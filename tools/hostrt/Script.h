// The project's device commands: once at start-up and on timers.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tools/hostrt/ProjectFile.h"

namespace vantrel::host {

class Script {
public:
    using Clock = std::chrono::steady_clock;

    Script(std::vector<std::string> startup, const std::vector<Timer>& timers, Clock::time_point start);

    const std::vector<std::string>& startup() const { return _startup; }
    // The commands of every timer due at `now`, in project order; each timer
    // then waits a full period from now if it fell behind (no bursts).
    std::vector<std::string> due(Clock::time_point now);
    // When the next timer falls due (max() without timers).
    Clock::time_point next_due() const;

private:
    struct Entry {
        Timer timer;
        Clock::time_point next;
    };
    std::vector<std::string> _startup;
    std::vector<Entry> _entries;
};

}  // namespace vantrel::host
