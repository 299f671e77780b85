// Checks of a data segment's fields against HJ 212-2017: each finding is a
// warning shown beside the framing verdict, never a different verdict.
#pragma once

#include <string>
#include <vector>

#include "tools/common/CodeTable.h"
#include "tools/common/SegmentDecoder.h"

namespace vantrel::common {

std::vector<std::string> check_fields(const DecodedSegment& segment, const CodeTable& codes);

// yyyyMMddHHmmss (14 digits) or yyyyMMddHHmmsszzz (17) naming a real time.
bool is_real_time(const std::string& text);
// A decimal number as the standard writes values: sign, digits, one point.
bool is_decimal_number(const std::string& text);

}  // namespace vantrel::common
