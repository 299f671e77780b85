// The reason counters of a scan that moved, as one line the tests compare:
// "name=count" for each that is not 0, in a fixed order, and the frames
// dropped from a full queue when given.
#pragma once

#include <cstdint>
#include <string>

#include "hj212/frame/FrameScanner.h"

namespace vantrel::testsupport {

inline std::string moved_reasons(const HJ::ScanCounters& c, std::uint64_t dropped = 0) {
    const struct {
        const char* name;
        std::uint64_t value;
    } all[] = {{"too_short", c.too_short},       {"bad_length", c.bad_length},
               {"nul_byte", c.nul_byte},         {"bad_crc", c.bad_crc},
               {"stray_header", c.stray_header}, {"too_long", c.too_long},
               {"unfinished", c.unfinished},     {"dropped", dropped}};
    std::string out;
    for (const auto& e : all)
        if (e.value != 0) out += (out.empty() ? "" : " ") + std::string(e.name) + "=" + std::to_string(e.value);
    return out;
}

}  // namespace vantrel::testsupport
