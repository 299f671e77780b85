// What the simulator reports: every event is built once as a JSON object and
// printed either as one JSON line or as a readable line.
#pragma once

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/platform/FrameCutter.h"

namespace platform {

using Event = nlohmann::ordered_json;

class EventSink {
public:
    EventSink(std::ostream& out, bool json) : _out(out), _json(json) {}
    void emit(const Event& event);

private:
    std::ostream& _out;
    const bool _json;
};

// Garbage can be long; its start is enough to recognise it.
constexpr std::size_t kGarbageShown = 512;

// The event for a piece cut out of station's stream.
Event piece_event(int station, const Piece& piece);
// The event for `length` garbage bytes that start with `shown`.
Event garbage_event(int station, const std::string& shown, std::size_t length, const std::string& reason);

// The readable line(s) for an event.
std::string render_text(const Event& event);

}  // namespace platform
