// The platform's data reply to a station's frame that asks for one.
#pragma once

#include <string>

#include "tools/platform/SegmentDecoder.h"

namespace platform {

// Why a frame cannot be answered (no QN or no MN to address the answer to),
// or empty when it can.
std::string unaddressable(const DecodedSegment& request);

// The reply segment (CN=9014, same QN, PW and MN) when the frame's Flag has
// its acknowledge bit (bit 0) set; otherwise false. A frame that asks but has
// no QN or no MN cannot be addressed: false, with the reason in `unanswered`.
bool ack_segment(const DecodedSegment& request, std::string& reply, std::string* unanswered = nullptr);

// A reply of the given CN (9013 or 9014) with the frame's QN, PW and MN.
std::string reply_segment(const DecodedSegment& request, const char* cn);

}  // namespace platform
