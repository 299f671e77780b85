/*
 * Converts between hex text and bytes, two digits at a time.
 */
#include "tests/support/Hex.h"

namespace vantrel::testsupport {

std::vector<unsigned char> hex_to_bytes(const std::string& hex) {
    std::vector<unsigned char> out;
    // Comparing i + 1 avoids subtracting from an unsigned size, so empty text gives no bytes;
    // "A7F" gives only A7.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string hex_to_text(const std::string& hex) {
    const std::vector<unsigned char> bytes = hex_to_bytes(hex);
    return std::string(bytes.begin(), bytes.end());
}

std::string bytes_to_hex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        // High half first: 0xA7 gives 'A', then '7'.
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace vantrel::testsupport
