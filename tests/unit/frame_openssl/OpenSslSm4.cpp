/*
 * Runs OpenSSL's SM4-ECB in place over the whole blocks of a buffer, to give tests a reference
 * result. When a checked step fails, openssl_failed prints OpenSSL's error queue and aborts, so
 * the caller never sees a half-processed buffer.
 */
#include "tests/unit/frame_openssl/OpenSslSm4.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace vantrel::testsupport {

namespace {

[[noreturn]] void openssl_failed(const char* what) {
    std::fprintf(stderr, "OpenSSL SM4: %s failed\n", what);
    ERR_print_errors_fp(stderr);
    std::abort();
}

}  // namespace

void openssl_sm4_ecb(const unsigned char* key, unsigned char* data, std::size_t len, bool decrypt) {
    // A len of 37 gives 32, and the last 5 bytes stay untouched. Below 16 nothing is done, so data
    // may then be null.
    const std::size_t whole = len - len % 16;
    if (whole == 0) return;
    // EVP_CipherUpdate takes its length as an int.
    if (whole > static_cast<std::size_t>(INT_MAX)) openssl_failed("a run this long");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) openssl_failed("EVP_CIPHER_CTX_new");
    if (EVP_CipherInit_ex(ctx, EVP_sm4_ecb(), nullptr, key, nullptr, decrypt ? 0 : 1) != 1)
        openssl_failed("EVP_CipherInit_ex");
    // Whole blocks only, as the frames use them: no padding block.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int out_len = 0;
    if (EVP_CipherUpdate(ctx, data, &out_len, data, static_cast<int>(whole)) != 1) openssl_failed("EVP_CipherUpdate");
    int final_len = 0;
    if (EVP_CipherFinal_ex(ctx, data + out_len, &final_len) != 1) openssl_failed("EVP_CipherFinal_ex");
    EVP_CIPHER_CTX_free(ctx);
    if (static_cast<std::size_t>(out_len) + static_cast<std::size_t>(final_len) != whole)
        openssl_failed("a run of whole blocks");
}

}  // namespace vantrel::testsupport
