// The platform's reply to a station's frame that asks for one.
#pragma once

#include <string>

#include "tools/common/SegmentDecoder.h"

namespace vantrel::platform {

// Why a frame cannot be answered (no QN or no MN to address the answer to),
// or empty when it can.
std::string unaddressable(const common::DecodedSegment& request);

// A reply of the given CN (9013 or 9014) with the frame's QN, PW and MN.
std::string reply_segment(const common::DecodedSegment& request, const char* cn);

}  // namespace vantrel::platform
