// SM4 (GB/T 32907), the block cipher HJ 212-2025 encrypts data segments
// with: 128-bit key, 16-byte blocks, 32 rounds. Only the ECB mode the
// standard uses is offered, over whole blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace HJ {

class Sm4 {
public:
    static const std::size_t kBlockSize = 16;
    static const std::size_t kKeySize = 16;

    // Expands the key into the round keys.
    explicit Sm4(const unsigned char* key);
    // Wipes the round keys: a key outlives no cipher object in memory.
    ~Sm4();
    Sm4(const Sm4& other);
    Sm4& operator=(const Sm4& other);

    void encrypt_block(const unsigned char* in, unsigned char* out) const;
    void decrypt_block(const unsigned char* in, unsigned char* out) const;

    // In place over every whole block of len bytes; a tail shorter than a
    // block is left as it is, which is what the standard asks for.
    void encrypt_ecb(unsigned char* data, std::size_t len) const;
    void decrypt_ecb(unsigned char* data, std::size_t len) const;

private:
    void _crypt_block(const unsigned char* in, unsigned char* out, bool decrypt) const;

    std::uint32_t _rk[32];
};

// Overwrites n bytes so that the compiler cannot drop the write as dead.
void wipe_bytes(void* p, std::size_t n);

}  // namespace HJ
