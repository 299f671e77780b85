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

namespace vantrel::platform {

// Every event gets its time ("time", ISO 8601) right after "event"; with a
// log, its JSON line goes to the log file as well.
class EventSink {
public:
    EventSink(std::ostream& out, bool json, common::EventLog* log = nullptr,
              common::Clock clock = common::system_clock())
        : _out(out), _json(json), _log(log), _clock(std::move(clock)) {}
    void emit(const common::Event& event);

    // Observers (the store, the web view) see every event with its time,
    // those the per-second cap keeps off the screen too (pass them to
    // observe()). They run on the caller's thread and must not block.
    using Observer = std::function<void(const common::Event& stamped)>;
    void add_observer(Observer observer) { _observers.push_back(std::move(observer)); }
    void observe(const common::Event& event);

private:
    common::Event stamped(const common::Event& event, common::TimePoint now) const;
    void notify(const common::Event& stamped);

    std::vector<Observer> _observers;  // set before the run starts
    std::mutex _mutex;
    std::ostream& _out;
    const bool _json;
    common::EventLog* const _log;
    const common::Clock _clock;
};

// Garbage can be long; its start is enough to recognise it.
constexpr std::size_t kGarbageShown = 512;

// The event for a piece cut out of station's stream.
common::Event piece_event(int station, const Piece& piece);
// The event for `length` garbage bytes that start with `shown`.
common::Event garbage_event(int station, const std::string& shown, std::size_t length, const std::string& reason);

// The readable line(s) for an event, without the time.
std::string render_text(const common::Event& event);

}  // namespace vantrel::platform
