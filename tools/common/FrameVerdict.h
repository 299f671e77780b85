// Which check a frame candidate passes or fails, and why, in the order the
// station's driver tests them.
#pragma once

#include <cstddef>
#include <string>

namespace vantrel::common {

enum class Verdict { Ok, TooShort, BadLength, NulByte, BadCrc };

const char* verdict_name(Verdict v);

struct FrameCheck {
    Verdict verdict = Verdict::TooShort;
    std::string reason;        // empty for Ok
    long declared = 0;         // the length field as strtol reads it
    std::string crc;           // the CRC field as received (when the length fits)
    std::string crc_expected;  // the CRC of the data segment (when the length fits)
    bool lower_case_crc = false;
};

// candidate: from "##" through the first "\r\n" after it.
FrameCheck check_candidate(const char* candidate, std::size_t size);
FrameCheck check_candidate(const std::string& candidate);

}  // namespace vantrel::common
