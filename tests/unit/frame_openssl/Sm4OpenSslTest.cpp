// The plug-in's SM4 and CP-content cipher against OpenSSL's SM4-ECB, over
// random keys and data from a fixed seed (so a failure repeats).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "hj212/frame/CpCipher.h"
#include "hj212/frame/Sm4.h"
#include "tests/support/Hex.h"
#include "tests/support/Sm4KnownAnswers.h"
#include "tests/unit/frame_openssl/OpenSslSm4.h"

namespace {

using vantrel::testsupport::bytes_to_hex;
using vantrel::testsupport::hex_to_bytes;

using HJ::Sm4;
using vantrel::testsupport::openssl_sm4_ecb;
using Bytes = std::vector<unsigned char>;

Bytes random_bytes(std::mt19937& rng, std::size_t n) {
    Bytes out(n);
    for (unsigned char& b : out) b = static_cast<unsigned char>(rng() & 0xFF);
    return out;
}

Bytes openssl_ecb(const Bytes& key, Bytes data, bool decrypt) {
    openssl_sm4_ecb(key.data(), data.data(), data.size(), decrypt);
    return data;
}

TEST(Sm4AgainstOpenSsl, SingleBlocksMatchBothWaysOverRandomKeys) {
    std::mt19937 rng(20240520u);
    for (int i = 0; i < 4000; ++i) {
        const Bytes key = random_bytes(rng, Sm4::kKeySize);
        const Bytes block = random_bytes(rng, Sm4::kBlockSize);
        SCOPED_TRACE("key " + bytes_to_hex(key) + " block " + bytes_to_hex(block));
        const Sm4 sm4(key.data());

        Bytes out(Sm4::kBlockSize);
        sm4.encrypt_block(block.data(), out.data());
        ASSERT_EQ(bytes_to_hex(out), bytes_to_hex(openssl_ecb(key, block, false)));
        sm4.decrypt_block(block.data(), out.data());
        ASSERT_EQ(bytes_to_hex(out), bytes_to_hex(openssl_ecb(key, block, true)));
        // In place, as the ECB runs use it.
        Bytes same = block;
        sm4.encrypt_block(same.data(), same.data());
        ASSERT_EQ(bytes_to_hex(same), bytes_to_hex(openssl_ecb(key, block, false)));
    }
}

TEST(Sm4AgainstOpenSsl, EcbRunsOfEveryLengthMatchWithTheTailLeftPlain) {
    std::mt19937 rng(32907u);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 130; ++n) lengths.push_back(n);
    for (const std::size_t n : {1023u, 1024u, 1025u, 4095u, 10000u}) lengths.push_back(n);
    for (const std::size_t n : lengths) {
        for (int round = 0; round < 8; ++round) {
            const Bytes key = random_bytes(rng, Sm4::kKeySize);
            const Bytes plain = random_bytes(rng, n);
            SCOPED_TRACE("length " + std::to_string(n) + " key " + bytes_to_hex(key));
            const Sm4 sm4(key.data());

            Bytes data = plain;
            sm4.encrypt_ecb(data.data(), data.size());
            const Bytes expected = openssl_ecb(key, plain, false);
            ASSERT_EQ(bytes_to_hex(data), bytes_to_hex(expected));
            const std::size_t tail = n % Sm4::kBlockSize;
            ASSERT_TRUE(
                std::equal(data.end() - static_cast<long>(tail), data.end(), plain.end() - static_cast<long>(tail)));
            sm4.decrypt_ecb(data.data(), data.size());
            ASSERT_EQ(bytes_to_hex(data), bytes_to_hex(plain));

            // Decrypting what was never encrypted is OpenSSL's decryption too.
            data = plain;
            sm4.decrypt_ecb(data.data(), data.size());
            ASSERT_EQ(bytes_to_hex(data), bytes_to_hex(openssl_ecb(key, plain, true)));
        }
    }
}

// The table the ARM builds check against is OpenSSL's answer here as well,
// so a stale or hand-edited row fails where the oracle is at hand.
TEST(Sm4AgainstOpenSsl, TheCommittedKnownAnswersAreOpenSsls) {
    std::size_t rows = 0;
    for (const auto& row : vantrel::testsupport::kSm4KnownAnswers) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(bytes_to_hex(openssl_ecb(hex_to_bytes(row.key), hex_to_bytes(row.plain), false)), row.cipher);
        ++rows;
    }
    EXPECT_GT(rows, 0u);
}

// Random contents between a plain header and the closing "&&": only the
// content's whole blocks change, and they change as OpenSSL has them.
TEST(CpCipherAgainstOpenSsl, SegmentsEncryptOnlyTheirContentsWholeBlocks) {
    std::mt19937 rng(212u);
    const std::string header = "QN=20240520210700000;ST=31;CN=2051;PW=123456;MN=010000A8900016F000169DC0;Flag=9;CP=&&";
    for (std::size_t n = 0; n <= 1100; n += 1 + n / 8) {
        const Bytes key = random_bytes(rng, Sm4::kKeySize);
        const Bytes content = random_bytes(rng, n);
        SCOPED_TRACE("content length " + std::to_string(n) + " key " + bytes_to_hex(key));
        const Sm4 sm4(key.data());
        const std::string plain = header + std::string(content.begin(), content.end()) + "&&";

        std::string segment = plain;
        ASSERT_TRUE(HJ::encrypt_cp_content(sm4, segment));
        const Bytes expected = openssl_ecb(key, content, false);
        ASSERT_EQ(segment, header + std::string(expected.begin(), expected.end()) + "&&");
        ASSERT_TRUE(HJ::decrypt_cp_content(sm4, segment));
        ASSERT_EQ(segment, plain);
    }
}

}  // namespace
