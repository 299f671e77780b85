// Table-driven on the S-box alone (256 bytes): a panel encrypts a frame a
// few times a minute, so a small table matters more than a fast one.
#include "hj212/frame/Sm4.h"

namespace HJ {

namespace {

// Indexed by a byte value, so the 256 entries cover every index tau can form and no bounds check
// is needed. The data rounds and the key schedule both go through it. A wrong entry would still
// let decryption undo encryption, as both would use the same wrong table, so only a known
// ciphertext from elsewhere shows the mistake.
const unsigned char kSbox[256] = {
    0xd6, 0x90, 0xe9, 0xfe, 0xcc, 0xe1, 0x3d, 0xb7, 0x16, 0xb6, 0x14, 0xc2, 0x28, 0xfb, 0x2c, 0x05, 0x2b, 0x67, 0x9a,
    0x76, 0x2a, 0xbe, 0x04, 0xc3, 0xaa, 0x44, 0x13, 0x26, 0x49, 0x86, 0x06, 0x99, 0x9c, 0x42, 0x50, 0xf4, 0x91, 0xef,
    0x98, 0x7a, 0x33, 0x54, 0x0b, 0x43, 0xed, 0xcf, 0xac, 0x62, 0xe4, 0xb3, 0x1c, 0xa9, 0xc9, 0x08, 0xe8, 0x95, 0x80,
    0xdf, 0x94, 0xfa, 0x75, 0x8f, 0x3f, 0xa6, 0x47, 0x07, 0xa7, 0xfc, 0xf3, 0x73, 0x17, 0xba, 0x83, 0x59, 0x3c, 0x19,
    0xe6, 0x85, 0x4f, 0xa8, 0x68, 0x6b, 0x81, 0xb2, 0x71, 0x64, 0xda, 0x8b, 0xf8, 0xeb, 0x0f, 0x4b, 0x70, 0x56, 0x9d,
    0x35, 0x1e, 0x24, 0x0e, 0x5e, 0x63, 0x58, 0xd1, 0xa2, 0x25, 0x22, 0x7c, 0x3b, 0x01, 0x21, 0x78, 0x87, 0xd4, 0x00,
    0x46, 0x57, 0x9f, 0xd3, 0x27, 0x52, 0x4c, 0x36, 0x02, 0xe7, 0xa0, 0xc4, 0xc8, 0x9e, 0xea, 0xbf, 0x8a, 0xd2, 0x40,
    0xc7, 0x38, 0xb5, 0xa3, 0xf7, 0xf2, 0xce, 0xf9, 0x61, 0x15, 0xa1, 0xe0, 0xae, 0x5d, 0xa4, 0x9b, 0x34, 0x1a, 0x55,
    0xad, 0x93, 0x32, 0x30, 0xf5, 0x8c, 0xb1, 0xe3, 0x1d, 0xf6, 0xe2, 0x2e, 0x82, 0x66, 0xca, 0x60, 0xc0, 0x29, 0x23,
    0xab, 0x0d, 0x53, 0x4e, 0x6f, 0xd5, 0xdb, 0x37, 0x45, 0xde, 0xfd, 0x8e, 0x2f, 0x03, 0xff, 0x6a, 0x72, 0x6d, 0x6c,
    0x5b, 0x51, 0x8d, 0x1b, 0xaf, 0x92, 0xbb, 0xdd, 0xbc, 0x7f, 0x11, 0xd9, 0x5c, 0x41, 0x1f, 0x10, 0x5a, 0xd8, 0x0a,
    0xc1, 0x31, 0x88, 0xa5, 0xcd, 0x7b, 0xbd, 0x2d, 0x74, 0xd0, 0x12, 0xb8, 0xe5, 0xb4, 0xb0, 0x89, 0x69, 0x97, 0x4a,
    0x0c, 0x96, 0x77, 0x7e, 0x65, 0xb9, 0xf1, 0x09, 0xc5, 0x6e, 0xc6, 0x84, 0x18, 0xf0, 0x7d, 0xec, 0x3a, 0xdc, 0x4d,
    0x20, 0x79, 0xee, 0x5f, 0x3e, 0xd7, 0xcb, 0x39, 0x48,
};

// The system parameter FK of the key schedule.
const std::uint32_t kFk[4] = {0xA3B1BAC6u, 0x56AA3350u, 0x677D9197u, 0xB27022DCu};

// n must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit word.
inline std::uint32_t rotl(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// Builds the word byte by byte, so the result does not depend on the host's byte order and p needs
// no alignment: 01 23 45 67 gives 0x01234567.
inline std::uint32_t load_be(const unsigned char* p) {
    // Widened before the shift: a byte of 0x80 or more, promoted to int, would not fit once
    // shifted by 24.
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

inline void store_be(std::uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The S-box on each byte of a word (the standard's tau).
inline std::uint32_t tau(std::uint32_t a) {
    return (static_cast<std::uint32_t>(kSbox[a >> 24]) << 24) |
           (static_cast<std::uint32_t>(kSbox[(a >> 16) & 0xFF]) << 16) |
           (static_cast<std::uint32_t>(kSbox[(a >> 8) & 0xFF]) << 8) | static_cast<std::uint32_t>(kSbox[a & 0xFF]);
}

// The round's linear transform L, and the key schedule's L'.
inline std::uint32_t round_t(std::uint32_t x) {
    const std::uint32_t b = tau(x);
    return b ^ rotl(b, 2) ^ rotl(b, 10) ^ rotl(b, 18) ^ rotl(b, 24);
}

// The same substitution as round_t with other rotations, so the two are not interchangeable.
inline std::uint32_t key_t(std::uint32_t x) {
    const std::uint32_t b = tau(x);
    return b ^ rotl(b, 13) ^ rotl(b, 23);
}

// The constant CK[i]: bytes (4i + j) * 7 mod 256.
inline std::uint32_t ck(unsigned i) {
    std::uint32_t v = 0;
    // The mask does the mod 256. For i = 9 the products are 252, 259, 266 and 273, which gives
    // 0xFC030A11.
    for (unsigned j = 0; j < 4; ++j) v = (v << 8) | (((4 * i + j) * 7) & 0xFF);
    return v;
}

}  // namespace

const std::size_t Sm4::kBlockSize;
const std::size_t Sm4::kKeySize;

// The writes go through a volatile pointer, so they stay even when the memory is never read again.
// With n of 0 nothing is written.
void wipe_bytes(void* p, std::size_t n) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n-- > 0) *b++ = 0;
}

// Reads exactly kKeySize bytes from key, without a null or length check.
Sm4::Sm4(const unsigned char* key) {
    std::uint32_t k[4];
    for (std::size_t i = 0; i < 4; ++i) k[i] = load_be(key + 4 * i) ^ kFk[i];
    for (unsigned i = 0; i < 32; ++i) {
        // k is a sliding window over the last four words, oldest in k[0]. Each new word is a round
        // key and also feeds the next four steps.
        const std::uint32_t next = k[0] ^ key_t(k[1] ^ k[2] ^ k[3] ^ ck(i));
        _rk[i] = next;
        k[0] = k[1];
        k[1] = k[2];
        k[2] = k[3];
        k[3] = next;
    }
    // The window now equals the last four round keys, from which the schedule can be run backwards
    // to the key.
    wipe_bytes(k, sizeof k);
}

Sm4::~Sm4() { wipe_bytes(_rk, sizeof _rk); }

Sm4::Sm4(const Sm4& other) {
    for (unsigned i = 0; i < 32; ++i) _rk[i] = other._rk[i];
}

Sm4& Sm4::operator=(const Sm4& other) {
    if (this == &other) return *this;
    for (unsigned i = 0; i < 32; ++i) _rk[i] = other._rk[i];
    return *this;
}

// Both directions run the same rounds; only the order of the round keys differs. All input is
// loaded before the first store, so in and out may be the same block.
void Sm4::_crypt_block(const unsigned char* in, unsigned char* out, bool decrypt) const {
    std::uint32_t x[4] = {load_be(in), load_be(in + 4), load_be(in + 8), load_be(in + 12)};
    for (unsigned i = 0; i < 32; ++i) {
        // Decryption starts with _rk[31] and ends with _rk[0].
        const std::uint32_t rk = _rk[decrypt ? 31 - i : i];
        const std::uint32_t next = x[0] ^ round_t(x[1] ^ x[2] ^ x[3] ^ rk);
        x[0] = x[1];
        x[1] = x[2];
        x[2] = x[3];
        x[3] = next;
    }
    // The output is the last four words in reverse order.
    store_be(x[3], out);
    store_be(x[2], out + 4);
    store_be(x[1], out + 8);
    store_be(x[0], out + 12);
}

void Sm4::encrypt_block(const unsigned char* in, unsigned char* out) const { _crypt_block(in, out, false); }

void Sm4::decrypt_block(const unsigned char* in, unsigned char* out) const { _crypt_block(in, out, true); }

// With len 40 the blocks at 0 and 16 are encrypted and bytes 32 to 39 stay as they are; below 16
// nothing changes.
void Sm4::encrypt_ecb(unsigned char* data, std::size_t len) const {
    for (std::size_t i = 0; i + kBlockSize <= len; i += kBlockSize) _crypt_block(data + i, data + i, false);
}

// Needs the len that encrypt_ecb was given, so that the same tail is left out.
void Sm4::decrypt_ecb(unsigned char* data, std::size_t len) const {
    for (std::size_t i = 0; i + kBlockSize <= len; i += kBlockSize) _crypt_block(data + i, data + i, true);
}

}  // namespace HJ
