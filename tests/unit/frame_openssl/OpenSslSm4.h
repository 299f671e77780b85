// SM4-ECB by OpenSSL's libcrypto: the oracle the plug-in's own SM4 is held
// against, in the native unit tests and the differential fuzzer (the ARM
// builds have no libcrypto).
#pragma once

#include <cstddef>

namespace vantrel::testsupport {

// Encrypts (or decrypts) the whole 16-byte blocks of len bytes in place with
// OpenSSL's SM4-ECB under a 16-byte key; a tail under 16 bytes is left as it
// is. Aborts when OpenSSL fails: an oracle that cannot answer is no pass.
void openssl_sm4_ecb(const unsigned char* key, unsigned char* data, std::size_t len, bool decrypt);

}  // namespace vantrel::testsupport
