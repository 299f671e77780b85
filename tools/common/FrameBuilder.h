// The frames the tools send, built with their own CRC (FrameLayout.h).
#pragma once

#include <cstddef>
#include <string>

namespace vantrel::common {

// The length field of a segment of size bytes: at least four digits
// ("0021"); 10000 bytes or more give five, a field no reader takes.
std::string frame_length_field(std::size_t size);

// "##" + length + segment + crc + "\r\n" with the fields as given, for a
// frame whose fields are meant not to match its segment.
std::string assemble_frame(const std::string& length, const std::string& segment, const std::string& crc);

// A valid frame around segment.
std::string build_frame(const std::string& segment);

}  // namespace vantrel::common
