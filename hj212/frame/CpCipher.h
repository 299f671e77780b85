// Where HJ 212-2025 encrypts a data segment: the bytes between "CP=&&" and
// the segment's last "&&", in whole 16-byte blocks, a remainder under 16
// left plain. The header before CP and the closing "&&" stay readable, and
// the length field and CRC are those of the plaintext, so a cipher text has
// the plaintext's length.
#pragma once

#include <cstddef>
#include <string>

#include "hj212/frame/Sm4.h"

namespace HJ {

// The CP content of a data segment of len bytes as [begin, end): after the
// first "CP=&&", before the final "&&" (the segment must end with it).
// False when the segment has no such content.
bool find_cp_content(const char* segment, std::size_t len, std::size_t& begin, std::size_t& end);

// Encrypt or decrypt the CP content of a segment in place; false (segment
// unchanged) when it has none.
bool encrypt_cp_content(const Sm4& cipher, std::string& segment);
bool decrypt_cp_content(const Sm4& cipher, std::string& segment);

// Whether a frame ("##" through "\r\n"), its CP content decrypted, is a
// valid frame whose content reads as text (see is_cp_text in the source:
// the CRC alone lets a wrong key through once in 256); plain gets the
// plaintext frame (same length). For a frame whose CRC failed over the
// bytes it came with.
bool decrypt_frame(const Sm4& cipher, const char* frame, std::size_t len, std::string& plain);

// A key as a script or a platform writes it: 16 characters used as their
// bytes (HJ 212-2025's NewSK), or 32 hexadecimal digits. False for any
// other text (key untouched).
bool parse_sm4_key(const std::string& text, unsigned char* key);

}  // namespace HJ
