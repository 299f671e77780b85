// A received frame made readable: its framing verdict, its data segment
// decoded to UTF-8 and cut into items, the names the code table has for
// them, and the field warnings. One record for every tool that shows frames.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/common/CodeTable.h"
#include "tools/common/FrameVerdict.h"
#include "tools/common/SegmentDecoder.h"
#include "tools/common/TextDecode.h"

namespace vantrel::common {

struct FrameDescription {
    FrameCheck check;
    bool segment_known = false;  // the length field fits: ok or bad CRC
    Encoding encoding = Encoding::Ascii;
    DecodedSegment segment;             // items as UTF-8 (escaped bytes when invalid)
    std::vector<std::string> warnings;  // field warnings, and one for an undecodable segment
};

// candidate: from "##" through the first "\r\n" after it.
FrameDescription describe(const std::string& candidate, const CodeTable& codes);
// The same with the candidate checked already (check_candidate's result).
FrameDescription describe(const std::string& candidate, const FrameCheck& check, const CodeTable& codes);

// The JSON members of a frame event after "event" and the tool's own ones:
// verdict, reason, length, raw, CRC, fields, cp, names, items, warnings.
void add_frame_json(const std::string& candidate, const FrameDescription& d, const CodeTable& codes,
                    nlohmann::ordered_json& event);

// The code table's name of the segment's ST or CN (key) as member, and its
// English one as member + "_en", when the table has one.
void add_code_name(const DecodedSegment& segment, const char* key, Kind kind, const CodeTable& codes,
                   const char* member, nlohmann::ordered_json& event);
// One CP item as a frame event's "items" carry it: key, value, names, unit.
nlohmann::ordered_json item_json(const std::string& key, const std::string& value, const CodeTable& codes);

// The readable form of such an event (from its JSON, so that both tools
// print the same): the head after "verdict, N bytes" and the indented lines.
std::string frame_text(const nlohmann::ordered_json& event);

}  // namespace vantrel::common
