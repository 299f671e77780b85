// The receive path with an SM4 key set: frames cut by their length field,
// encrypted frames queued as their plaintext, and every frame that is
// valid without a key valid with one.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hj212/frame/CpCipher.h"
#include "hj212/frame/Crc.h"
#include "hj212/frame/Frame.h"
#include "tests/support/EncryptedFrame.h"
#include "tests/support/FrameMaker.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/support/PublicFrames.h"
#include "tests/unit/link/LinkFixture.h"

namespace {

using linktest::pieces;
using linktest::Receiver;
using vantrel::testsupport::LinkAccess;
using vantrel::testsupport::make_frame;
using vantrel::testsupport::valid_frame;

struct Key {
    unsigned char bytes[16];
    explicit Key(const char* text) { EXPECT_TRUE(HJ::parse_sm4_key(text, bytes)); }
};
const char kZeroText[] = "0000000000000000";
const char kOtherText[] = "Ab3dEf7hIj1kLm9n";
const Key kZero(kZeroText);

const char kHeader[] = "QN=20260101000000000;ST=32;CN=2011;PW=123456;MN=010000A8900016F000169DC0;Flag=9;CP=&&";

// Real-time data whose CP content, under the key of sixteen "0", encrypts
// to bytes holding a "\r\n" (5578) or a "##" (1210).
std::string rtd(int value) {
    return std::string(kHeader) + "DataTime=20260101000000;w01018-Rtd=" + std::to_string(value) + ".5,w01018-Flag=N&&";
}

std::string encrypted(const std::string& segment, const char* key_text) {
    return vantrel::testsupport::encrypted_frame(segment, key_text);
}

std::string cipher_part(const std::string& frame) { return frame.substr(6 + sizeof kHeader - 1); }

TEST(ReceiveKey, CipherBytesThatLookLikeFramingDoNotCutTheFrame) {
    const std::string crlf = encrypted(rtd(5578), kZeroText);
    const std::string hashes = encrypted(rtd(1210), kZeroText);
    ASSERT_NE(cipher_part(crlf).find("\r\n"), std::string::npos);
    ASSERT_NE(cipher_part(hashes).find("##"), std::string::npos);
    const std::string at_crlf_cut = crlf.substr(0, 6 + sizeof kHeader - 1 + cipher_part(crlf).find("\r\n") + 2);
    const std::string plain_frame = valid_frame("QN=1;ST=32;CN=9014;CP=&&&&");
    const struct {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> queued;
    } rows[] = {
        {"CR LF inside the cipher, one read", {crlf + plain_frame}, {valid_frame(rtd(5578)), plain_frame}},
        {"CR LF inside the cipher, read cut just after it",
         {at_crlf_cut, crlf.substr(at_crlf_cut.size()) + plain_frame},
         {valid_frame(rtd(5578)), plain_frame}},
        {"CR LF inside the cipher, byte by byte", pieces(crlf + plain_frame, 1), {valid_frame(rtd(5578)), plain_frame}},
        {"'##' inside the cipher", {hashes, plain_frame}, {valid_frame(rtd(1210)), plain_frame}},
        {"'##' inside the cipher, byte by byte",
         pieces(hashes + plain_frame, 1),
         {valid_frame(rtd(1210)), plain_frame}},
        {"plain frames among encrypted ones",
         {plain_frame + crlf + plain_frame + hashes},
         {plain_frame, valid_frame(rtd(5578)), plain_frame, valid_frame(rtd(1210))}},
        {"under another key it is no frame", {encrypted(rtd(5578), kOtherText), plain_frame}, {plain_frame}},
        // A plain frame whose length field is wrong ends like a frame at its
        // line end: judged there, it holds up nothing behind it.
        {"wrong length field, then a frame", {make_frame(rtd(7), "0500") + plain_frame}, {plain_frame}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Receiver r;
        r.sys.set_receive_key(kZero.bytes);
        r.feed_all(row.reads);
        EXPECT_EQ(r.queued(), row.queued);
        EXPECT_TRUE(LinkAccess::recv_buffer(r.sys).empty());
        const HJ::ScanCounters& c = LinkAccess::scan_counters(r.sys);
        EXPECT_EQ(c.frames, row.queued.size());
        std::size_t plain = 0;
        for (const auto& f : row.queued) plain += f == plain_frame ? 1 : 0;
        EXPECT_EQ(c.decrypted, row.queued.size() - plain);
    }
}

TEST(ReceiveKey, WithoutTheKeyEncryptedFramesAreRejectedAsToday) {
    for (const bool key_then_none : {false, true}) {
        SCOPED_TRACE(key_then_none);
        Receiver r;
        if (key_then_none) {
            r.sys.set_receive_key(kZero.bytes);
            r.sys.set_receive_key(nullptr);
        }
        r.feed(encrypted(rtd(1210), kZeroText) + encrypted(rtd(5578), kZeroText));
        EXPECT_TRUE(r.queued().empty());
        EXPECT_EQ(LinkAccess::scan_counters(r.sys).decrypted, 0u);
    }
}

// An encrypted frame whose cipher bytes hold a whole plain frame: a block
// chosen first, the plaintext made from it (padding varied until that
// plaintext holds no NUL, which no frame may).
std::string encrypted_around(const std::string& inner) {
    const HJ::Sm4 cipher(kZero.bytes);
    for (char pad = 'a'; pad <= 'z'; ++pad) {
        std::string block = inner + std::string(HJ::Sm4::kBlockSize - inner.size(), pad);
        std::string plain(HJ::Sm4::kBlockSize, '\0');
        cipher.decrypt_block(reinterpret_cast<const unsigned char*>(block.data()),
                             reinterpret_cast<unsigned char*>(&plain[0]));
        if (plain.find('\0') != std::string::npos) continue;
        const std::string segment = std::string(kHeader) + plain + "&&";
        const std::string frame = encrypted(segment, kZeroText);
        EXPECT_NE(frame.find(block), std::string::npos);
        return frame;
    }
    ADD_FAILURE() << "no padding gave a plaintext without NUL";
    return std::string();
}

// With a key the receive path is a superset of the plain one: every stream
// queues the same frames with and without a key when none is encrypted.
TEST(ReceiveKey, PlainStreamsQueueTheSameWithAKey) {
    const auto frames = vantrel::testsupport::load_public_frames();
    std::string public_stream;
    for (const auto& f : frames) public_stream += f.bytes;
    const std::string plain_frame = valid_frame("QN=1;ST=32;CN=2011;CP=&&w01018-Rtd=1.5&&");
    const std::string inner = valid_frame("QN=2");
    const std::string streams[] = {
        public_stream,
        "xx\r\n##0003ab\r\n" + plain_frame + "##ab" + plain_frame,
        make_frame("QN=9;CP=&&&&", "", "0000") + make_frame("QN=9;CP=&&&&", "0005") + plain_frame,
        "##00" + plain_frame + std::string("x\0y", 3) + plain_frame,
        plain_frame.substr(0, plain_frame.size() - 2) + "\n" + plain_frame,
        "##" + std::string(8500, 'x') + vantrel::testsupport::sized_frame(2012, 4),
        "##0100QN=1;CP=&&abc\r\n" + plain_frame,
        make_frame("QN=1;CP=&&a=1\r\nb=2&&"),  // a line end inside a plain segment
        // A valid frame inside a segment whose length and CRC fit the
        // whole: the plain rules find the inner frame, the keyed cut must
        // not swallow it. Likewise inside an encrypted frame's cipher.
        valid_frame("QN=1;CN=2011;CP=&&a=" + inner + "b&&") + plain_frame,
        encrypted_around(inner) + plain_frame,
    };
    for (const std::string& stream : streams) {
        for (const std::size_t piece : {stream.size(), std::size_t{512}, std::size_t{7}}) {
            SCOPED_TRACE(stream.substr(0, 40) + " / " + std::to_string(piece));
            Receiver plain;
            Receiver keyed;
            keyed.sys.set_receive_key(kZero.bytes);
            plain.feed_all(pieces(stream, piece));
            keyed.feed_all(pieces(stream, piece));
            const std::vector<std::string> want = plain.queued();
            const std::vector<std::string> got = keyed.queued();
            // A plain segment with a line end inside is a frame by its
            // length field: the keyed path may add it, never lose one.
            for (const auto& f : want) EXPECT_NE(std::find(got.begin(), got.end(), f), got.end()) << f;
            if (stream.find("a=1\r\n") == std::string::npos) {
                EXPECT_EQ(got, want);
            } else {
                EXPECT_EQ(got.size(), want.size() + 1);
            }
        }
    }
}

}  // namespace
