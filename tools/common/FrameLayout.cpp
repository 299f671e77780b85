#include "tools/common/FrameLayout.h"

#include <cstdint>
#include <cstdio>

namespace vantrel::common {

// Register 0xFFFF, reflected polynomial 0xA001, the register's low byte
// dropped before each byte, one table step per byte.
std::string segment_crc(const char* p, std::size_t n) {
    static const auto table = [] {
        struct Table {
            std::uint16_t v[256];
        } t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = i;
            for (int k = 0; k < 8; ++k) r = (r & 1u) ? (r >> 1) ^ 0xA001u : r >> 1;
            t.v[i] = static_cast<std::uint16_t>(r);
        }
        return t;
    }();
    unsigned r = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) r = table.v[(r >> 8) ^ static_cast<unsigned char>(p[i])];
    char text[8];
    std::snprintf(text, sizeof text, "%04X", r & 0xFFFFu);
    return text;
}

std::string segment_crc(const std::string& segment) { return segment_crc(segment.data(), segment.size()); }

}  // namespace vantrel::common
