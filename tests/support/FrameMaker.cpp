#include "tests/support/FrameMaker.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace vantrel::testsupport {

namespace {

// The eight shift-and-xor rounds of the published algorithm, bit by bit.
unsigned eight_rounds(unsigned reg) {
    for (int k = 0; k < 8; ++k) {
        const unsigned bit = reg & 1u;
        reg >>= 1;
        if (bit) reg ^= 0xA001;
    }
    return reg;
}

}  // namespace

std::uint16_t reference_crc(const std::string& bytes) {
    // The rounds run on (reg >> 8) ^ byte, which is below 256: their result
    // for each such value is computed once, so the fuzz model's oracle does
    // not spend its time in the rounds.
    static const auto rounds = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned v = 0; v < 256; ++v) t[v] = static_cast<std::uint16_t>(eight_rounds(v));
        return t;
    }();
    unsigned reg = 0xFFFF;
    for (unsigned char b : bytes) reg = rounds[(reg >> 8) ^ b];
    return static_cast<std::uint16_t>(reg);
}

std::string reference_crc_text(const std::string& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(reference_crc(bytes)));
    return text;
}

std::string make_frame(const std::string& segment, const std::string& length, const std::string& crc,
                       const std::string& end) {
    std::string l = length;
    if (l.empty()) {
        // Zero-padded to four digits; longer segments get all their digits.
        l = std::to_string(segment.size());
        if (l.size() < 4) l.insert(0, 4 - l.size(), '0');
    }
    const std::string c = crc.empty() ? reference_crc_text(segment) : crc;
    return "##" + l + segment + c + end;
}

std::string valid_frame(const std::string& segment) { return make_frame(segment); }

std::string sized_frame(std::size_t size, unsigned tag) {
    if (size < 13) throw std::invalid_argument("a valid frame has at least 13 bytes");
    std::string segment = "QN=" + std::to_string(tag) + ";ST=32;CN=2011;CP=&&";
    std::size_t want = size - 12;
    if (segment.size() > want) segment.resize(want);
    while (segment.size() < want) segment += static_cast<char>('a' + segment.size() % 26);
    return valid_frame(segment);
}

}  // namespace vantrel::testsupport
