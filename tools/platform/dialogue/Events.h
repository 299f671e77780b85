// What the simulator reports: every event is built once as a JSON object and
// printed either as one JSON line or as a readable line.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/common/EventClock.h"
#include "tools/common/EventLog.h"
#include "tools/common/EventText.h"
#include "tools/platform/dialogue/FrameCutter.h"

namespace platform {

// Every event gets its time ("time", ISO 8601) right after "event"; with a
// log, its JSON line goes to the log file as well.
class EventSink {
public:
    EventSink(std::ostream& out, bool json, eventlog::EventLog* log = nullptr,
              eventclock::Clock clock = eventclock::system_clock())
        : _out(out), _json(json), _log(log), _clock(std::move(clock)) {}
    void emit(const Event& event);

    // Observers (the store, the web view) see every event with its time,
    // those the per-second cap keeps off the screen too (pass them to
    // observe()). They run on the caller's thread and must not block.
    using Observer = std::function<void(const Event& stamped)>;
    void add_observer(Observer observer) { _observers.push_back(std::move(observer)); }
    void observe(const Event& event);

private:
    Event stamped(const Event& event, eventclock::TimePoint now) const;
    void notify(const Event& stamped);

    std::vector<Observer> _observers;  // set before the run starts
    std::mutex _mutex;
    std::ostream& _out;
    const bool _json;
    eventlog::EventLog* const _log;
    const eventclock::Clock _clock;
};

// Garbage can be long; its start is enough to recognise it.
constexpr std::size_t kGarbageShown = 512;

// The event for a piece cut out of station's stream.
Event piece_event(int station, const Piece& piece);
// The event for `length` garbage bytes that start with `shown`.
Event garbage_event(int station, const std::string& shown, std::size_t length, const std::string& reason);

// The readable line(s) for an event, without the time.
std::string render_text(const Event& event);

}  // namespace platform
