/*
 * Builds an encrypted frame from a plain segment, reporting a bad key or failed encryption as a
 * test failure.
 */
#include "tests/support/EncryptedFrame.h"

#include <gtest/gtest.h>

#include "hj212/frame/CpCipher.h"
#include "hj212/frame/Crc.h"
#include "hj212/frame/Frame.h"

namespace vantrel::testsupport {

std::string encrypted_frame(const std::string& segment, const std::string& key_text) {
    unsigned char key[16];
    EXPECT_TRUE(HJ::parse_sm4_key(key_text, key)) << key_text;
    // Encrypted in place, so a copy: segment must stay plain for the last line.
    std::string cipher = segment;
    EXPECT_TRUE(HJ::encrypt_cp_content(HJ::Sm4(key), cipher)) << segment;
    return HJ::assemble_frame(HJ::length_field(segment.size()), cipher, HJ::do_crc_check(segment));
}

}  // namespace vantrel::testsupport
