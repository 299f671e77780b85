// Builds literal HJ 212 frames for tests, with an independent CRC, so that a
// table row can carry exactly one fault and have everything else repaired.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::testsupport {

// The CRC, transcribed literally (bit by bit) as an oracle for the fast one.
std::uint16_t reference_crc(const std::string& bytes);
// As four upper-case hex digits.
std::string reference_crc_text(const std::string& bytes);

// "##" length segment crc end; an empty length field (the characters after
// "##") or crc field (after the segment) is filled in correctly.
std::string make_frame(const std::string& segment, const std::string& length = "", const std::string& crc = "",
                       const std::string& end = "\r\n");
// A valid frame around segment.
std::string valid_frame(const std::string& segment);
// A valid frame whose segment makes the whole frame exactly size bytes
// (size >= 13); segments differ by tag so frames can be told apart.
std::string sized_frame(std::size_t size, unsigned tag);

}  // namespace vantrel::testsupport
