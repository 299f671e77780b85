// Reading and writing the JSON of events: shared by the frame description,
// the simulator's events and the host's console, so header-only and below
// all of them.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tools/common/SegmentDecoder.h"

namespace vantrel::common {

// Ordered, so that "event" comes first on every line.
using Event = nlohmann::ordered_json;

// A member as text: empty when absent, a string as it is, anything else as
// its JSON.
inline std::string event_text(const Event& event, const char* key) {
    const auto it = event.find(key);
    if (it == event.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

// An event (or any JSON value) as one line of JSON; bytes that are not UTF-8
// become U+FFFD instead of throwing.
inline std::string event_json(const Event& event) {
    return event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Segment items as a JSON object, in their order.
inline Event items_object(const Items& items) {
    Event o = Event::object();
    for (const auto& item : items) o[item.first] = item.second;
    return o;
}

}  // namespace vantrel::common
