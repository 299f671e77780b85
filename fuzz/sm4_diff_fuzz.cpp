// The plug-in's SM4 and CP-content cipher against OpenSSL's SM4-ECB.
// Input: a 16-byte key, then the data (shorter inputs are skipped). The
// data goes through encrypt_ecb and decrypt_ecb (OpenSSL's answer on the
// whole blocks, the tail under 16 bytes untouched, each undoing the other);
// as a data segment of its own and inside a plain header, it goes through
// encrypt_cp_content and decrypt_cp_content: only the bytes between the
// first "CP=&&" and the closing "&&" change, as OpenSSL has them, and
// decryption gives the segment back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/ModelCode.h"
#include "hj212/frame/CpCipher.h"
#include "hj212/frame/Sm4.h"
#include "tests/unit/frame_openssl/OpenSslSm4.h"

namespace {

using HJ::Sm4;

// A plain header, so that every input is also the content of a segment.
const std::string kHeader = "QN=20240520210700000;ST=31;CN=2051;PW=123456;MN=010000A8900016F000169DC0;Flag=9;CP=&&";

[[noreturn]] MODEL_CODE void fail(const char* what, std::size_t len) {
    std::fprintf(stderr, "sm4_diff_fuzz: %s (%zu bytes)\n", what, len);
    std::abort();
}

MODEL_CODE std::string openssl_ecb(const unsigned char* key, std::string data, bool decrypt) {
    vantrel::testsupport::openssl_sm4_ecb(key, reinterpret_cast<unsigned char*>(&data[0]), data.size(), decrypt);
    return data;
}

MODEL_CODE void check_ecb(const Sm4& sm4, const unsigned char* key, const std::string& plain) {
    std::string data = plain;
    sm4.encrypt_ecb(reinterpret_cast<unsigned char*>(&data[0]), data.size());
    if (data != openssl_ecb(key, plain, false)) fail("encrypt_ecb differs from OpenSSL", plain.size());
    sm4.decrypt_ecb(reinterpret_cast<unsigned char*>(&data[0]), data.size());
    if (data != plain) fail("decrypt_ecb does not undo encrypt_ecb", plain.size());
    sm4.decrypt_ecb(reinterpret_cast<unsigned char*>(&data[0]), data.size());
    if (data != openssl_ecb(key, plain, true)) fail("decrypt_ecb differs from OpenSSL", plain.size());
}

// Where the content is, found apart from the plug-in's search: after the
// first "CP=&&", before a closing "&&" that does not overlap it.
MODEL_CODE bool model_content(const std::string& segment, std::size_t& begin, std::size_t& end) {
    const std::size_t cp = segment.find("CP=&&");
    if (cp == std::string::npos || segment.size() < cp + 5 + 2) return false;
    if (segment.compare(segment.size() - 2, 2, "&&") != 0) return false;
    begin = cp + 5;
    end = segment.size() - 2;
    return true;
}

MODEL_CODE void check_segment(const Sm4& sm4, const unsigned char* key, const std::string& plain) {
    std::size_t begin = 0;
    std::size_t end = 0;
    const bool has_content = model_content(plain, begin, end);
    std::size_t found_begin = 0;
    std::size_t found_end = 0;
    if (HJ::find_cp_content(plain.data(), plain.size(), found_begin, found_end) != has_content)
        fail("find_cp_content disagrees on whether there is content", plain.size());
    if (has_content && (found_begin != begin || found_end != end))
        fail("find_cp_content found other bounds", plain.size());

    std::string segment = plain;
    if (HJ::encrypt_cp_content(sm4, segment) != has_content) fail("encrypt_cp_content's answer", plain.size());
    const std::string expected =
        has_content ? plain.substr(0, begin) + openssl_ecb(key, plain.substr(begin, end - begin), false) + "&&" : plain;
    if (segment != expected) fail("encrypt_cp_content differs from OpenSSL on the content", plain.size());
    if (HJ::decrypt_cp_content(sm4, segment) != has_content) fail("decrypt_cp_content's answer", plain.size());
    if (segment != plain) fail("decrypt_cp_content does not give the segment back", plain.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < Sm4::kKeySize) return 0;
    const unsigned char* key = data;
    const std::string rest(reinterpret_cast<const char*>(data) + Sm4::kKeySize, size - Sm4::kKeySize);
    const Sm4 sm4(key);
    check_ecb(sm4, key, rest);
    check_segment(sm4, key, rest);
    check_segment(sm4, key, kHeader + rest + "&&");
    return 0;
}
