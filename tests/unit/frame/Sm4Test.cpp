/*
 * Checks SM4 and what is built on it against worked examples: the block cipher, the in-place
 * encryption of a segment's CP content, the parsing of key text and the decryption of whole
 * frames. Most keys arrive as text through cipher_of, which runs HJ::parse_sm4_key first. Segment
 * tests encrypt a copy and keep the plaintext, because the length field and CRC are computed from
 * the plaintext.
 */
#include "hj212/frame/Sm4.h"

#include <gtest/gtest.h>

#include <string>

#include "hj212/frame/CpCipher.h"
#include "hj212/frame/Crc.h"
#include "hj212/frame/Frame.h"
#include "tests/support/Hex.h"

namespace {

using vantrel::testsupport::bytes_to_hex;
using vantrel::testsupport::hex_to_text;

using HJ::Sm4;

// A rejected key is recorded with EXPECT_TRUE, since gtest's ASSERT macros need a function
// returning void and this one returns the cipher.
Sm4 cipher_of(const std::string& key_text) {
    unsigned char key[16] = {};
    EXPECT_TRUE(HJ::parse_sm4_key(key_text, key)) << key_text;
    return Sm4(key);
}

// GB/T 32907's own example: key and plaintext alike.
TEST(Sm4, EncryptsAndDecryptsTheStandardsExampleBlock) {
    const std::string bytes = hex_to_text("0123456789ABCDEFFEDCBA9876543210");
    const Sm4 sm4 = cipher_of("0123456789ABCDEFFEDCBA9876543210");
    unsigned char out[16];
    sm4.encrypt_block(reinterpret_cast<const unsigned char*>(bytes.data()), out);
    EXPECT_EQ(bytes_to_hex(out, 16), "681EDF34D206965E86B3E94F536E4246");
    unsigned char back[16];
    sm4.decrypt_block(out, back);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 16), bytes);
}

// Ends with the pair that opens CP, so appending content and "&&" makes a full segment. It is 85
// bytes long, which the length fields below include.
const char kHeader[] = "QN=20240520210700000;ST=31;CN=2051;PW=123456;MN=010000A8900016F000169DC0;Flag=9;CP=&&";

// HJ 212-2025 appendix A.2: two minute-data segments, their length fields
// and CRCs (over the plaintext), and their CP content encrypted with the key
// of sixteen "0" characters.
struct AppendixCase {
    const char* name;
    const char* content;  // between "CP=&&" and the last "&&"
    const char* length;
    const char* crc;
    const char* cipher_hex;  // the encrypted whole blocks
    const char* plain_tail;  // the remainder under 16 bytes, left plain
};

// Row one: 85 header bytes + 208 of content + 2 for the closing pair = 295, and 208 is 13 blocks
// of 16, so no tail remains. Row two: 85 + 147 + 2 = 234, and 147 is 9 blocks and 3 bytes, the
// plain "g=N". Both contents start with the same 91 characters, so their first five cipher blocks
// agree: each block is encrypted on its own.
const AppendixCase kAppendix[] = {
    {"example1to2",
     "DataTime=20240520210600;a01011-Min=1.35,a01011-Avg=1.35,a01011-Max=1.35,a01011-Flag=N;a01012-Min=9.3,"
     "a01012-Avg=9.3,a01012-Max=9.3,a01012-Flag=N;a01014-Min=3.20,a01014-Avg=3.211,a01014-Max=3.212,a01014-Flag=N",
     "0295", "2200",
     "E43E159ACFAB242CB53155FB8B9281A1A242577ABFAED881BE88B72D69FC55ED1A80119FAAC8B3CD33D285CC76F57F2CA7F88B9573C6"
     "647E0F07E24609BD6B63EB20C5B9784F28E71D2F4994FF61D9E1C2B3075592B4D1E09C4D8BB27BE97B559E3DA6643781A6F477769DEEB0"
     "09B10DFFF3426922725D607DC4480F0CAC5F70DB2587B124BCB281592721D6E4BC180A97E5E111499CBE822E31C8D7761553543AA24207"
     "C290997BBDE64F9266BC5F529A172E381C1D898CA1A0D771A914A7B2D7467C70B94F1D4A7B0350A48DBF8B41",
     ""},
    {"example3to4",
     "DataTime=20240520210600;a01011-Min=1.35,a01011-Avg=1.35,a01011-Max=1.35,a01011-Flag=N;a01014-Min=3.20,"
     "a01014-Avg=3.20,a01014-Max=3.20,a01014-Flag=N",
     "0234", "B541",
     "E43E159ACFAB242CB53155FB8B9281A1A242577ABFAED881BE88B72D69FC55ED1A80119FAAC8B3CD33D285CC76F57F2CA7F88B9573C6"
     "647E0F07E24609BD6B63EB20C5B9784F28E71D2F4994FF61D9E13B391A1D2A454B65388D5D9435DBF021528C7BF9755EF16518710C0CAC"
     "0ADEF9C5156CD0A5A17674AC0ED2ABC40023E9EF70128554B82438E91ADCE98A0D03A4",
     "g=N"},
};

TEST(Sm4, AppendixSegmentsEncryptToTheirCipherTextAndBack) {
    const Sm4 sm4 = cipher_of("0000000000000000");
    for (const AppendixCase& c : kAppendix) {
        SCOPED_TRACE(c.name);
        const std::string plain = std::string(kHeader) + c.content + "&&";
        // Length field and CRC describe the plaintext.
        EXPECT_EQ(HJ::length_field(plain.size()), c.length);
        EXPECT_EQ(HJ::do_crc_check(plain), c.crc);

        std::string segment = plain;
        ASSERT_TRUE(HJ::encrypt_cp_content(sm4, segment));
        EXPECT_EQ(segment, std::string(kHeader) + hex_to_text(c.cipher_hex) + c.plain_tail + "&&");
        ASSERT_TRUE(HJ::decrypt_cp_content(sm4, segment));
        EXPECT_EQ(segment, plain);
    }
}

// Offsets count from the segment's start and the end is exclusive: in "QN=1;CP=&&a=1&&" the
// opening pair ends at 10 and the closing pair starts at 13. Empty content is found with begin
// equal to end, but a single pair can't both open and close.
TEST(CpCipher, FindsTheContentBetweenCpAndTheLastPair) {
    struct Row {
        const char* segment;
        bool found;
        std::size_t begin, end;
    };
    const Row rows[] = {
        {"QN=1;CP=&&a=1&&", true, 10, 13},
        {"QN=1;CP=&&&&", true, 10, 10},
        {"QN=1;CP=&&a&&b=2&&", true, 10, 16},  // the last "&&" closes it
        {"QN=1;CP=&&a=1", false, 0, 0},        // no closing pair
        {"QN=1;CP=&&", false, 0, 0},
        {"QN=1;ST=32", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.segment);
        std::size_t begin = 0;
        std::size_t end = 0;
        const std::string s = r.segment;
        ASSERT_EQ(HJ::find_cp_content(s.data(), s.size(), begin, end), r.found);
        if (!r.found) continue;
        EXPECT_EQ(begin, r.begin);
        EXPECT_EQ(end, r.end);
    }
    const Sm4 sm4 = cipher_of("0000000000000000");
    std::string none = "QN=1;ST=32";
    EXPECT_FALSE(HJ::encrypt_cp_content(sm4, none));
    EXPECT_EQ(none, "QN=1;ST=32");
}

// Sixteen characters are used as their byte values, so "0" becomes 0x30; thirty-two hex digits in
// either case are decoded two to a byte. Sixteen hex digits still count as text, as the first row
// shows.
TEST(CpCipher, KeysAreSixteenCharactersOrThirtyTwoHexDigits) {
    struct Row {
        const char* text;
        bool ok;
        const char* bytes_hex;
    };
    const Row rows[] = {
        {"0000000000000000", true, "30303030303030303030303030303030"},
        {"Ab3dEf7hIj1kLm9n", true, "4162336445663768496A316B4C6D396E"},
        {"0123456789abcdefFEDCBA9876543210", true, "0123456789ABCDEFFEDCBA9876543210"},
        {"", false, ""},
        {"000000000000000", false, ""},                   // 15
        {"00000000000000000", false, ""},                 // 17
        {"0000000 00000000", false, ""},                  // a blank
        {"0123456789abcdefFEDCBA987654321g", false, ""},  // not hex
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // The marker in the first byte shows whether a refused key text wrote to the output.
        unsigned char key[16] = {0xEE};
        ASSERT_EQ(HJ::parse_sm4_key(r.text, key), r.ok);
        if (r.ok) EXPECT_EQ(bytes_to_hex(key, 16), r.bytes_hex);
        else EXPECT_EQ(key[0], 0xEE);
    }
}

// HJ 212's CRC carries eight bits from byte to byte, so garbage from a
// wrong key matches it behind the plain "&&" about once in 256 frames; the
// text check must refuse every such frame, and still take real content in
// either encoding.
TEST(CpCipher, AWrongKeyNeverYieldsAFrame) {
    const Sm4 right = cipher_of("0000000000000000");
    const Sm4 wrong = cipher_of("Ab3dEf7hIj1kLm9n");
    const std::string header = "QN=20260101120000000;ST=32;CN=2011;PW=123456;MN=010000A8900016F000169DC0;Flag=9;CP=&&";
    int crc_matches = 0;
    for (int i = 0; i < 3000; ++i) {
        // The content is 52 to 55 bytes, three whole blocks and a short tail. Its first 32 bytes
        // don't change with i, so only the third block brings new cipher text in each round.
        const std::string segment =
            header + "DataTime=20260101120000;w01018-Rtd=" + std::to_string(i) + ".5,w01018-Flag=N&&";
        std::string cipher = segment;
        ASSERT_TRUE(HJ::encrypt_cp_content(right, cipher));
        // The plaintext's length also fits the encrypted body, because encryption doesn't change
        // the size.
        const std::string frame =
            HJ::assemble_frame(HJ::length_field(segment.size()), cipher, HJ::do_crc_check(segment));
        std::string plain;
        ASSERT_TRUE(HJ::decrypt_frame(right, frame.data(), frame.size(), plain)) << i;
        // Six bytes precede the segment: "##" and the four length digits.
        ASSERT_EQ(plain.substr(6, segment.size()), segment);
        EXPECT_FALSE(HJ::decrypt_frame(wrong, frame.data(), frame.size(), plain)) << i;
        // Decrypts the same bytes without decrypt_frame's checks, to count how often the CRC and
        // the NUL test alone would pass. At one in 256, 3000 rounds give about 12 CRC matches
        // before the NUL test takes any away.
        std::string garbage = cipher;
        HJ::decrypt_cp_content(wrong, garbage);
        if (HJ::do_crc_check(garbage) == HJ::do_crc_check(segment) && garbage.find('\0') == std::string::npos)
            ++crc_matches;
    }
    // The frame check alone (CRC, no NUL) would have taken some of them.
    EXPECT_GT(crc_matches, 0);

    // The same text in both encodings, three bytes a character in UTF-8 and two in GB18030, so
    // bytes above 0x7F must not be refused as such.
    const char* chinese[] = {
        "DataTime=20260101000000;i21001-Info=//\xe6\xb5\x8b\xe8\xaf\x95 \xe6\xb5\x8b\xe8\xaf\x95//",  // UTF-8
        "DataTime=20260101000000;i21001-Info=//\xb2\xe2\xca\xd4 \xb2\xe2\xca\xd4//",                  // GB18030
    };
    for (const char* content : chinese) {
        const std::string segment = std::string(kHeader) + content + "&&";
        std::string cipher = segment;
        ASSERT_TRUE(HJ::encrypt_cp_content(right, cipher));
        const std::string frame =
            HJ::assemble_frame(HJ::length_field(segment.size()), cipher, HJ::do_crc_check(segment));
        std::string plain;
        EXPECT_TRUE(HJ::decrypt_frame(right, frame.data(), frame.size(), plain));
        EXPECT_EQ(plain.substr(6, segment.size()), segment);
    }
}

}  // namespace
