// HJ 212 framing: "##", a four-digit length, the data segment, its CRC, CR LF.
#pragma once

#include <cstddef>
#include <string>

namespace HJ {

// Header, length field, CRC field and line end around a data segment.
constexpr std::size_t kFrameOverhead = 12;

// "##" + "%04d" of the segment's size + segment + CRC + "\r\n". The writer does
// not limit the size: 10000 bytes or more give a length field no reader takes.
std::string build_frame(const std::string& segment);

// The length field of a segment of size bytes: "%04d", saturated at INT_MAX.
std::string length_field(std::size_t size);
// "##" + length + segment + crc + "\r\n" with the fields as given, for a
// writer whose fields describe other bytes than the segment it frames.
std::string assemble_frame(const std::string& length, const std::string& segment, const std::string& crc);

// The first check a candidate fails, in the order check_frame makes them.
enum class FrameFault {
    None,
    TooShort,  // 12 bytes or fewer
    Header,    // not starting "##"
    LineEnd,   // not ending "\r\n"
    Length,    // length field + 12 is not the candidate's length
    Nul,       // a NUL byte
    Crc,       // the CRC field is no hex or not the segment's CRC
};
FrameFault frame_fault(const char* frame, std::size_t len);

// Whether a candidate (from "##" through the first "\r\n") is a valid frame:
// longer than 12 bytes, starting "##" and ending "\r\n", its length field read
// as strtol reads it with declared length + 12 equal to its length, no NUL
// byte, and the CRC field equal to the CRC of the segment (hex digits in
// either case).
bool check_frame(const char* frame, std::size_t len);

}  // namespace HJ
