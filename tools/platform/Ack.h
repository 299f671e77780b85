// The platform's data reply to a station's frame that asks for one.
#pragma once

#include <string>

#include "tools/platform/SegmentDecoder.h"

namespace platform {

// The reply segment (CN=9014, same QN, PW and MN) when the frame's Flag has
// its acknowledge bit (bit 0) set; otherwise false.
bool ack_segment(const DecodedSegment& request, std::string& reply);

// A reply of the given CN (9013 or 9014) with the frame's QN, PW and MN.
std::string reply_segment(const DecodedSegment& request, const char* cn);

}  // namespace platform
