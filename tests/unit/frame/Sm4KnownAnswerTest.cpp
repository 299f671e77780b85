// The plug-in's SM4 on every target against answers OpenSSL gave (the ARM
// builds have no libcrypto to ask; the native build holds the same table
// against libcrypto in frame_openssl_tests).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hj212/frame/Sm4.h"
#include "tests/support/Hex.h"
#include "tests/support/Sm4KnownAnswers.h"

namespace {

using vantrel::testsupport::bytes_to_hex;
using vantrel::testsupport::hex_to_bytes;

using HJ::Sm4;
using vantrel::testsupport::kSm4KnownAnswers;
using vantrel::testsupport::Sm4KnownAnswer;

TEST(Sm4KnownAnswers, EveryRowEncryptsToOpenSslsAnswerAndBack) {
    std::size_t blocks = 0;
    for (const Sm4KnownAnswer& row : kSm4KnownAnswers) {
        SCOPED_TRACE(std::string(row.key) + " " + row.plain);
        const std::vector<unsigned char> key = hex_to_bytes(row.key);
        const std::vector<unsigned char> plain = hex_to_bytes(row.plain);
        ASSERT_EQ(key.size(), Sm4::kKeySize);
        const Sm4 sm4(key.data());

        std::vector<unsigned char> data = plain;
        sm4.encrypt_ecb(data.data(), data.size());
        EXPECT_EQ(bytes_to_hex(data), row.cipher);
        sm4.decrypt_ecb(data.data(), data.size());
        EXPECT_EQ(data, plain);

        if (plain.size() != Sm4::kBlockSize) continue;
        ++blocks;
        std::vector<unsigned char> out(Sm4::kBlockSize);
        sm4.encrypt_block(plain.data(), out.data());
        EXPECT_EQ(bytes_to_hex(out), row.cipher);
        std::vector<unsigned char> back(Sm4::kBlockSize);
        sm4.decrypt_block(out.data(), back.data());
        EXPECT_EQ(back, plain);
    }
    // The table's single blocks, and the rows of other lengths (which the
    // generator also writes) checked by the ECB part above.
    EXPECT_GE(blocks, 64u);
    EXPECT_GT(sizeof kSm4KnownAnswers / sizeof kSm4KnownAnswers[0], blocks);
}

// GB/T 32907's second example: the example block encrypted a million times
// over with its own key. A million chained blocks catch a fault that one
// block can hide (a round key or an S-box entry seldom reached). A
// fraction of a second even under qemu, so every target runs it.
TEST(Sm4KnownAnswers, StandardsMillionfoldExample) {
    const std::vector<unsigned char> key = hex_to_bytes("0123456789ABCDEFFEDCBA9876543210");
    const Sm4 sm4(key.data());
    std::vector<unsigned char> block = key;
    for (int i = 0; i < 1000000; ++i) sm4.encrypt_block(block.data(), block.data());
    EXPECT_EQ(bytes_to_hex(block), "595298C7C6FD271F0402F804C33D3F66");
}

}  // namespace
