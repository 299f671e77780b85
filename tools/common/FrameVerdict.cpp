/*
 * Judges the framing of a candidate and stops at the first fault, in the order size, length field,
 * NUL byte, CRC. The order matters: the length field is read only from a candidate long enough to
 * hold it, and the CRC is located only once the length fits. From then on the result carries both
 * CRC values, so a NulByte or BadCrc verdict has them as well.
 */
#include "tools/common/FrameVerdict.h"

#include <cstdlib>
#include <cstring>

#include "tools/common/Escape.h"
#include "tools/common/FrameLayout.h"

namespace vantrel::common {

namespace {

// Needs at least 6 bytes. The zero after the copied digits stops strtol there: "0021" followed by
// a segment that starts with a digit still reads 21.
long read_length_field(const char* candidate) {
    char field[5] = {0, 0, 0, 0, 0};
    std::memcpy(field, candidate + 2, 4);
    return std::strtol(field, nullptr, 10);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool has_lower_hex(const std::string& field) {
    for (const char c : field)
        if (c >= 'a' && c <= 'f') return true;
    return false;
}

// Equal as numbers, digits in either case.
bool same_crc(const std::string& field, const std::string& expected) {
    if (field.size() != 4 || expected.size() != 4) return false;
    // hex_value gives -1 for a character that is no hex digit; the first test keeps two of them
    // from counting as equal.
    for (int i = 0; i < 4; ++i)
        if (hex_value(field[i]) < 0 || hex_value(field[i]) != hex_value(expected[i])) return false;
    return true;
}

}  // namespace

const char* verdict_name(Verdict v) {
    switch (v) {
    case Verdict::Ok:
        return "ok";
    case Verdict::TooShort:
        return "too-short";
    case Verdict::BadLength:
        return "bad-length";
    case Verdict::NulByte:
        return "nul-byte";
    case Verdict::BadCrc:
        return "bad-crc";
    }
    return "unknown";
}

FrameCheck check_candidate(const char* candidate, std::size_t size) {
    FrameCheck c;
    if (size <= kFrameOverhead) {
        c.verdict = Verdict::TooShort;
        c.reason = std::to_string(size) + " bytes, a frame needs more than 12";
        return c;
    }
    c.declared = read_length_field(candidate);
    const std::size_t segment = size - kFrameOverhead;
    // The sign is tested first, as a negative number cast to size_t would become a huge one.
    if (c.declared < 0 || static_cast<std::size_t>(c.declared) != segment) {
        c.verdict = Verdict::BadLength;
        c.reason =
            "length field " + std::to_string(c.declared) + ", data segment is " + std::to_string(segment) + " bytes";
        return c;
    }
    c.crc.assign(candidate + 6 + segment, 4);
    c.crc_expected = segment_crc(candidate + 6, segment);
    c.lower_case_crc = has_lower_hex(c.crc);
    if (std::memchr(candidate, 0, size) != nullptr) {
        c.verdict = Verdict::NulByte;
        c.reason = "NUL byte inside the frame";
        return c;
    }
    if (!same_crc(c.crc, c.crc_expected)) {
        c.verdict = Verdict::BadCrc;
        c.reason = "CRC field " + escape_bytes(c.crc) + ", CRC of data segment " + c.crc_expected;
        return c;
    }
    c.verdict = Verdict::Ok;
    return c;
}

FrameCheck check_candidate(const std::string& candidate) { return check_candidate(candidate.data(), candidate.size()); }

}  // namespace vantrel::common
