// The platform's data reply to a station's frame that asks for one.
#pragma once

#include <string>

#include "tools/platform/SegmentDecoder.h"

namespace platform {

// The reply segment (CN=9014, same QN, PW and MN) when the frame's Flag has
// its acknowledge bit (bit 0) set; otherwise false. A frame that asks but has
// no QN or no MN cannot be addressed: false, with the reason in `unanswered`.
bool ack_segment(const DecodedSegment& request, std::string& reply, std::string* unanswered = nullptr);

}  // namespace platform
