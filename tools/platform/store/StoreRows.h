// What the store keeps of an event, taken apart from the SQL so the
// mapping can be tested on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/platform/dialogue/Events.h"

namespace vantrel::platform {

struct ItemRow {
    std::string code;   // "a21026" of "a21026-Rtd"; the whole key when it has no field
    std::string field;  // "Rtd"; empty for a key without one
    std::string value;
    std::optional<double> number;  // the value, when it is a finite number as a whole
    std::string flag;              // the code's "-Flag" item in the same frame, if any
    std::string data_time;
};

struct FrameRow {
    std::string time;
    int station = 0;
    std::string verdict, reason, raw;  // raw: the frame's bytes
    std::string qn, st, cn, pw, mn, flag;
    std::string fields_json, warnings_json;
    std::vector<ItemRow> items;
};

struct ExchangeRow {
    std::string time;
    int station = 0;
    std::string request, cn, qn, outcome;
    std::optional<double> latency_ms;
    long long attempts = 0;
    std::string detail_json;
};

// The row of a frame as recorded, with the station and the time its event
// carries.
FrameRow frame_row(const common::FrameRecord& frame, int station, std::string time);
// The same of a frame event without its record (see frame_record()).
FrameRow frame_row(const common::Event& frame_event);
ExchangeRow exchange_row(const common::Event& exchange_event);
// "YYYYMMDDhhmmss" as the local time it names, in ms since 1970; none for
// text that is not a real time.
using common::data_time_ms;

}  // namespace vantrel::platform
