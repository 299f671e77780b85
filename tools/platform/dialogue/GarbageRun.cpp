/*
 * Collects one station's garbage pieces into an open run and turns it into a single event; a
 * _length above zero is what marks the run as open.
 */
#include "tools/platform/dialogue/GarbageRun.h"

#include <algorithm>

namespace vantrel::platform {

using common::Event;

void GarbageRun::add(const Piece& garbage, Clock::time_point now) {
    if (garbage.bytes.empty()) return;
    if (_length == 0) {
        _since = now;
        _reason = garbage.reason;
    }
    if (_shown.size() < kGarbageShown)
        _shown.append(garbage.bytes, 0, std::min(garbage.bytes.size(), kGarbageShown - _shown.size()));
    _length += garbage.bytes.size();
}

bool GarbageRun::due(Clock::time_point now) const { return _length > 0 && now - _since >= std::chrono::seconds(1); }

Event GarbageRun::take(int station) {
    // Built before the reset, which clears the text, the count and the reason.
    Event e = garbage_event(station, _shown, _length, _reason);
    *this = GarbageRun{};
    return e;
}

}  // namespace vantrel::platform
