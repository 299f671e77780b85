// How a frame is laid around its data segment, as the tools' own checker
// and builder see it, apart from the driver's code: a fault in the driver's
// CRC cannot hide behind a platform that computes it the same wrong way.
#pragma once

#include <cstddef>
#include <string>

namespace vantrel::common {

// "##", the length field, the CRC field and "\r\n" around a data segment.
constexpr std::size_t kFrameOverhead = 12;

// The CRC-16 of a data segment as four upper-case hex digits.
std::string segment_crc(const char* segment, std::size_t size);
std::string segment_crc(const std::string& segment);

}  // namespace vantrel::common
