// What the simulator reports: every event is built once as a JSON object and
// printed either as one JSON line or as a readable line. A frame event comes
// with the frame's record, which is what the observers read.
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
#include "tools/common/FrameRecord.h"
#include "tools/platform/dialogue/FrameCutter.h"

namespace vantrel::platform {

// Every event gets its time ("time", ISO 8601) right after "event"; with a
// log, its JSON line goes to the log file as well.
class EventSink {
public:
    EventSink(std::ostream& out, bool json, common::EventLog* log = nullptr,
              common::Clock clock = common::system_clock())
        : _out(out), _json(json), _log(log), _clock(std::move(clock)) {}
    // frame: the record of a frame event, for the observers.
    void emit(const common::Event& event, const common::FrameRecordPtr& frame = nullptr);

    // Observers (the store, the web view) see every event with its time,
    // those the per-second cap keeps off the screen too (pass them to
    // observe()), and a frame event's record. A frame event passed to
    // observe() may hold only "event", "station" and "time": the rest is
    // the record's. They run on the caller's thread and must not block.
    using Observer = std::function<void(const common::Event& stamped, const common::FrameRecordPtr& frame)>;
    void add_observer(Observer observer) { _observers.push_back(std::move(observer)); }
    void observe(const common::Event& event, const common::FrameRecordPtr& frame = nullptr);

private:
    common::Event stamped(const common::Event& event, common::TimePoint now) const;
    void notify(const common::Event& stamped, const common::FrameRecordPtr& frame);

    std::vector<Observer> _observers;  // set before the run starts
    std::mutex _mutex;
    std::ostream& _out;
    const bool _json;
    common::EventLog* const _log;
    const common::Clock _clock;
};

// Garbage can be long; its start is enough to recognise it.
constexpr std::size_t kGarbageShown = 512;

// The record of a candidate cut out of a station's stream, with the
// cutter's check (checked here for a piece that has none), received now.
common::FrameRecordPtr frame_record(const Piece& candidate);
// The record of a frame event that came without one (made elsewhere): its
// "raw" bytes checked and decoded again.
common::FrameRecordPtr frame_record(const common::Event& frame_event);
// The event for a frame: "event", "station" and the record's members.
common::Event frame_event(int station, const common::FrameRecord& frame);
// The event for a piece cut out of station's stream.
common::Event piece_event(int station, const Piece& piece);
// The event for `length` garbage bytes that start with `shown`.
common::Event garbage_event(int station, const std::string& shown, std::size_t length, const std::string& reason);

// The readable line(s) for an event, without the time.
std::string render_text(const common::Event& event);

}  // namespace vantrel::platform
