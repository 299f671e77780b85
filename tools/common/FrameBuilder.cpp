/*
 * Wraps a data segment into a frame: the length and the CRC are computed from the segment, then
 * the parts are joined in wire order.
 */
#include "tools/common/FrameBuilder.h"

#include "tools/common/FrameLayout.h"

namespace vantrel::common {

std::string frame_length_field(std::size_t size) {
    std::string length = std::to_string(size);
    // The test also keeps the unsigned 4 - size from wrapping round.
    if (length.size() < 4) length.insert(0, 4 - length.size(), '0');
    return length;
}

std::string assemble_frame(const std::string& length, const std::string& segment, const std::string& crc) {
    return "##" + length + segment + crc + "\r\n";
}

std::string build_frame(const std::string& segment) {
    return assemble_frame(frame_length_field(segment.size()), segment, segment_crc(segment));
}

}  // namespace vantrel::common
