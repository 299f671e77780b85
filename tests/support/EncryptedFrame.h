// HJ 212-2025 frames as a platform encrypts them, for tests: the CP content
// under an SM4 key, the length field and CRC of the plaintext.
#pragma once

#include <string>

namespace vantrel::testsupport {

// key_text: 16 characters or 32 hex digits, as SetKey takes it.
std::string encrypted_frame(const std::string& segment, const std::string& key_text);

}  // namespace vantrel::testsupport
