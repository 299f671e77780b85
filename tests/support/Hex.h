// Hexadecimal text and bytes, for tests that write cipher texts and keys
// as the standards print them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel::testsupport {

// Two digits a byte, either case; a trailing odd digit is ignored.
std::vector<unsigned char> hex_to_bytes(const std::string& hex);
// The same bytes as a string.
std::string hex_to_text(const std::string& hex);
// Upper-case digits.
std::string bytes_to_hex(const unsigned char* bytes, std::size_t n);
inline std::string bytes_to_hex(const std::vector<unsigned char>& bytes) {
    return bytes_to_hex(bytes.data(), bytes.size());
}

}  // namespace vantrel::testsupport
