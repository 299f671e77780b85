// Bytes of one station that are no frame, gathered into one event per run:
// a flood of "#" is one line with its byte count, not a line per byte. A
// run ends at the next frame or when the station goes; one that goes on is
// reported at least once a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "tools/platform/dialogue/Events.h"
#include "tools/platform/dialogue/FrameCutter.h"

namespace vantrel::platform {

class GarbageRun {
public:
    using Clock = std::chrono::steady_clock;

    void add(const Piece& garbage, Clock::time_point now);
    bool empty() const { return _length == 0; }
    // Open for a second or more.
    bool due(Clock::time_point now) const;
    // The run's event (reason: its first piece's); the run starts afresh.
    common::Event take(int station);

private:
    std::size_t _length = 0;
    std::string _shown;  // the first bytes only
    std::string _reason;
    Clock::time_point _since{};
};

}  // namespace vantrel::platform
