#include "hj212/frame/CpCipher.h"

#include <cstring>

#include "hj212/frame/Frame.h"

namespace HJ {

namespace {

const char kCpStart[] = "CP=&&";
const std::size_t kCpStartLen = 5;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// HJ 212's CRC keeps only eight bits of state from one byte to the next
// (the register's low byte is shifted out before each byte is added), so it
// takes 256 values in all, and a wrong key's garbage matches it about once
// in 256 tries. Decrypted content must also read as CP text: no control
// bytes at all, and the first bytes ASCII (an item name always leads).
bool is_cp_text(const unsigned char* content, std::size_t len) {
    const std::size_t ascii_lead = 8;
    for (std::size_t i = 0; i < len; ++i) {
        const unsigned char c = content[i];
        if (c < 0x20 || c == 0x7F) return false;
        if (i < ascii_lead && c >= 0x80) return false;
    }
    return true;
}

bool crypt_cp(const Sm4& cipher, std::string& segment, bool decrypt) {
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!find_cp_content(segment.data(), segment.size(), begin, end)) return false;
    unsigned char* content = reinterpret_cast<unsigned char*>(&segment[0]) + begin;
    if (decrypt) cipher.decrypt_ecb(content, end - begin);
    else cipher.encrypt_ecb(content, end - begin);
    return true;
}

}  // namespace

bool find_cp_content(const char* segment, std::size_t len, std::size_t& begin, std::size_t& end) {
    if (segment == nullptr || len < kCpStartLen + 2) return false;
    // The header is plain text, so the first "CP=&&" is the real one even
    // when cipher bytes happen to hold another.
    const char* hit = nullptr;
    for (std::size_t i = 0; i + kCpStartLen <= len; ++i) {
        if (segment[i] == 'C' && std::memcmp(segment + i, kCpStart, kCpStartLen) == 0) {
            hit = segment + i;
            break;
        }
    }
    if (hit == nullptr) return false;
    begin = static_cast<std::size_t>(hit - segment) + kCpStartLen;
    if (len - begin < 2 || segment[len - 2] != '&' || segment[len - 1] != '&') return false;
    end = len - 2;
    return true;
}

bool encrypt_cp_content(const Sm4& cipher, std::string& segment) { return crypt_cp(cipher, segment, false); }

bool decrypt_cp_content(const Sm4& cipher, std::string& segment) { return crypt_cp(cipher, segment, true); }

bool decrypt_frame(const Sm4& cipher, const char* frame, std::size_t len, std::string& plain) {
    if (frame == nullptr || len <= kFrameOverhead) return false;
    const char* segment = frame + 6;
    const std::size_t segment_len = len - kFrameOverhead;
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!find_cp_content(segment, segment_len, begin, end)) return false;
    plain.assign(frame, len);
    unsigned char* content = reinterpret_cast<unsigned char*>(&plain[0]) + 6 + begin;
    cipher.decrypt_ecb(content, end - begin);
    return is_cp_text(content, end - begin) && check_frame(plain.data(), plain.size());
}

bool parse_sm4_key(const std::string& text, unsigned char* key) {
    if (text.size() == Sm4::kKeySize) {
        // Text that would not survive a host variable or a frame is no key.
        for (const char c : text)
            if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
        std::memcpy(key, text.data(), Sm4::kKeySize);
        return true;
    }
    if (text.size() != 2 * Sm4::kKeySize) return false;
    unsigned char bytes[Sm4::kKeySize];
    for (std::size_t i = 0; i < Sm4::kKeySize; ++i) {
        const int high = hex_value(text[2 * i]);
        const int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            wipe_bytes(bytes, sizeof bytes);
            return false;
        }
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    std::memcpy(key, bytes, sizeof bytes);
    wipe_bytes(bytes, sizeof bytes);
    return true;
}

}  // namespace HJ
