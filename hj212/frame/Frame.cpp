#include "hj212/frame/Frame.h"

#include <climits>
#include <cstring>

#include "hj212/frame/Crc.h"
#include "hj212/frame/StdPrintf.h"

namespace HJ {

namespace {

// strtol(field, 10) over the four characters of the length field, in the C
// locale: leading white space, an optional sign, then digits up to the first
// non-digit; no digits read as 0. Done by hand because it runs per frame.
long read_length_field(const char* f) {
    int i = 0;
    while (i < 4 && (f[i] == ' ' || (f[i] >= '\t' && f[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < 4 && (f[i] == '+' || f[i] == '-')) {
        negative = f[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < 4 && f[i] >= '0' && f[i] <= '9'; ++i) value = value * 10 + (f[i] - '0');
    return negative ? -value : value;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The CRC field as a number, digits in either case; -1 when it is not hex.
long read_crc_field(const char* f) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hex_digit(f[i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

}  // namespace

std::string build_frame(const std::string& segment) {
    return assemble_frame(length_field(segment.size()), segment, do_crc_check(segment));
}

std::string length_field(std::size_t size) {
    const int n = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    return stdprintf("%04d", n);
}

std::string assemble_frame(const std::string& length, const std::string& segment, const std::string& crc) {
    std::string frame;
    frame.reserve(length.size() + segment.size() + crc.size() + 4);
    frame += "##";
    frame += length;
    frame += segment;
    frame += crc;
    frame += "\r\n";
    return frame;
}

FrameFault frame_fault(const char* frame, std::size_t len) {
    if (frame == nullptr || len <= kFrameOverhead) return FrameFault::TooShort;
    if (frame[0] != '#' || frame[1] != '#') return FrameFault::Header;
    if (frame[len - 2] != '\r' || frame[len - 1] != '\n') return FrameFault::LineEnd;
    const long declared = read_length_field(frame + 2);
    if (declared < 0 || static_cast<std::size_t>(declared) + kFrameOverhead != len) return FrameFault::Length;
    // A NUL would cut the frame short for every consumer that reads it as text.
    if (std::memchr(frame, 0, len) != nullptr) return FrameFault::Nul;
    const std::size_t n = static_cast<std::size_t>(declared);
    const long field = read_crc_field(frame + 6 + n);
    if (field < 0 || field != crc16(reinterpret_cast<const unsigned char*>(frame + 6), n)) return FrameFault::Crc;
    return FrameFault::None;
}

bool check_frame(const char* frame, std::size_t len) { return frame_fault(frame, len) == FrameFault::None; }

}  // namespace HJ
