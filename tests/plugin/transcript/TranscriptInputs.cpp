/*
 * Builds the input of the transcript run as named groups, each a sequence of reads. The public
 * frames come first, whole and cut up; after them, frames made from a few fixed segments are
 * split, damaged, overgrown or mixed with stray bytes. Several groups end in a valid frame, so the
 * transcript shows whether frames are found again after the bad bytes. The order of the groups is
 * part of the input: the last but one stops inside a frame and the last brings its remainder.
 */
#include "tests/plugin/transcript/TranscriptInputs.h"

#include <cstddef>

#include "tests/support/FrameMaker.h"

namespace transcript {

namespace {

using vantrel::testsupport::make_frame;
using vantrel::testsupport::PublicFrame;
using vantrel::testsupport::reference_crc_text;
using vantrel::testsupport::sized_frame;
using vantrel::testsupport::valid_frame;

const std::string kRtd =
    "QN=20240101120000000;ST=32;CN=2011;PW=123456;MN=A1B2C3;Flag=5;"
    "CP=&&DataTime=20240101120000;w01018-Rtd=12.5,w01018-Flag=N&&";
const std::string kReply = "QN=20240101120000000;ST=91;CN=9014;PW=123456;MN=A1B2C3;Flag=4;CP=&&&&";

// Real-time data under the key of sixteen "0" characters (HJ::encrypt_cp_content
// of "...w01018-Rtd=5578.5,w01018-Flag=N&&" and of 1210.5 after the header
// below), length field and CRC of the plaintext: the first one's cipher
// bytes hold a "\r\n", the second one's a "##". Without a key they are no
// frames.
const std::string kEncryptedCrLf(
    "##0142QN=20260101000000000;ST=32;CN=2011;PW=123456;MN=010000A8900016F000169DC0;Flag=9;CP=&&}\x95\xDE;\xB5"
    "Ew\x3F\x93\xC0\xFC\xC7\x7Fw%\x9A\x02\x80>\x8E\x84\xB2\x87@.H[6\x94\x99\x8D"
    "3\xCC\r\nn,\xB3\xE2#\xCA\xD1{s\xEB\x8B%:-Flag=N&&8201\r\n");
const std::string kEncryptedHashes(
    "##0142QN=20260101000000000;ST=32;CN=2011;PW=123456;MN=010000A8900016F000169DC0;Flag=9;CP=&&}\x95\xDE;\xB5"
    "Ew\x3F\x93\xC0\xFC\xC7\x7Fw%\x9A\x02\x80>\x8E\x84\xB2\x87@.H[6\x94\x99\x8D"
    "3\xE9\x9A##\x85\x12\xBC\xEA'y\xE8|\xF7\x42\xCAQ-Flag=N&&2640\r\n");

// GB18030 text (站点 污水, as a platform sends Chinese) and UTF-8 text.
const std::string kGbText = "\xD5\xBE\xB5\xE3 \xCE\xDB\xCB\xAE";
const std::string kUtf8Text = "\xE7\xAB\x99\xE7\x82\xB9";

// Changes ASCII letters only, whatever the locale, so the digits of a CRC stay as they are.
std::string lower_case(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<Delivery> one(const std::string& bytes) { return {Delivery{bytes}}; }

// bytes in reads of the given sizes, used in turn.
std::vector<Delivery> cut(const std::string& bytes, const std::vector<std::size_t>& sizes) {
    // sizes must not be empty, and not all zero, or the loop would not end. The last read is
    // whatever is left: 10 bytes with sizes 1 and 7 give reads of 1, 7, 1 and 1. Empty input gives
    // no read at all.
    std::vector<Delivery> out;
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        const std::size_t n = sizes[i % sizes.size()];
        out.push_back(Delivery{bytes.substr(at, n)});
        at += n;
    }
    return out;
}

// bytes cut at the given offsets.
std::vector<Delivery> cut_at(const std::string& bytes, const std::vector<std::size_t>& offsets) {
    // The offsets count from the start of bytes, must ascend and must not pass its end, where
    // substr throws. The rest after the last offset is a read too, so n offsets give n + 1 reads.
    std::vector<Delivery> out;
    std::size_t from = 0;
    for (std::size_t to : offsets) {
        out.push_back(Delivery{bytes.substr(from, to - from)});
        from = to;
    }
    out.push_back(Delivery{bytes.substr(from)});
    return out;
}

std::string small_frames(int count) {
    std::string out;
    // Each frame has its own QN, 1000 upwards, so a lost or reordered one can be told from the
    // transcript.
    for (int i = 0; i < count; ++i) out += valid_frame("QN=" + std::to_string(1000 + i) + ";CN=9014;CP=&&&&");
    return out;
}

}  // namespace

std::vector<InputGroup> input_groups(const std::vector<PublicFrame>& frames) {
    std::vector<InputGroup> groups;
    std::string all;
    for (const PublicFrame& f : frames) {
        groups.push_back(InputGroup{"public frame of line " + std::to_string(f.line), one(f.bytes)});
        all += f.bytes;
    }
    groups.push_back(InputGroup{"every public frame in one read", one(all)});
    // The sizes include 511, 512 and 513, and one round of them takes 2667 bytes, so the cuts fall
    // at different places in the frames that follow.
    groups.push_back(InputGroup{"every public frame in reads of odd sizes",
                                cut(all, {1, 7, 2, 511, 3, 13, 512, 513, 5, 100, 1000})});
    // at() throws if fewer than two public frames are given.
    groups.push_back(InputGroup{"two public frames byte by byte", cut(frames.at(0).bytes + frames.at(1).bytes, {1})});

    const std::string a = valid_frame(kRtd);
    const std::string b = valid_frame(kReply);
    // The last six bytes are four of CRC and two of line end. With the 122 bytes of kRtd the frame
    // has 134, so the CRC starts at 128 and the cuts below fall at 130, inside it, at 133, between
    // CR and LF, and at 135, between the two "#" of the next frame.
    const std::size_t crc_at = a.size() - 6;
    groups.push_back(InputGroup{"a frame cut in its header, length, segment, CRC and line end",
                                cut_at(a + b, {1, 2, 4, 40, crc_at + 2, a.size() - 1, a.size() + 1})});

    // The reads run on into each other: the "##" that ends the third, the lone "#" and the "#" of
    // the fifth put four "#" in front of the length field of b.
    groups.push_back(InputGroup{"stray \"##\" and lone \"#\"",
                                {{"##" + a},
                                 {"##12##" + b},
                                 {"abc##" + a + "##"},
                                 {"#"},
                                 {"#" + b.substr(2)},
                                 {"###" + a + "#"},
                                 {"junk"},
                                 {a + "##"},
                                 {"##"},
                                 {b}}});

    // The strings with a NUL are built with an explicit length, since a plain literal would end at
    // the first NUL. The third and fourth reads together are one frame with a NUL before it and
    // another after its 30th byte.
    groups.push_back(InputGroup{"NUL bytes between, inside and at the start of reads",
                                {{std::string("\0\0", 2) + a + std::string("\0", 1) + b},
                                 {make_frame(std::string("QN=1;CP=&&\0&&", 13))},
                                 {std::string("\0", 1) + a.substr(0, 30)},
                                 {std::string("\0", 1) + a.substr(30)},
                                 {b}}});

    groups.push_back(InputGroup{"Chinese bytes in frames and between them",
                                {{valid_frame("QN=1;ST=32;CN=3020;CP=&&PolId=w01018;i13004-Info=" + kGbText + "&&")},
                                 {kGbText + b + "\xFF\xFE" + kGbText},
                                 {valid_frame("QN=2;CN=3020;CP=&&i13004-Info=" + kUtf8Text + "&&")},
                                 {valid_frame("QN=3;CN=3020;CP=&&i13004-Info=\xFF\x80\xD5&&")},
                                 {make_frame("QN=4;CN=3020;CP=&&i13004-Info=" + kGbText + "&&", "0001")}}});

    groups.push_back(InputGroup{"length fields strtol reads its own way",
                                {{make_frame(kReply, " 071")},
                                 {make_frame(kReply, "+071")},
                                 {make_frame(kReply, "0x47")},
                                 {make_frame(kReply, "-071")},
                                 {make_frame(kReply, "71")},
                                 {make_frame(kReply, "0070")},
                                 {make_frame(kReply, "0072")},
                                 {make_frame(kReply, "00710")},
                                 {make_frame("", "0000")},
                                 {"##0001A\r\n"},
                                 {b}}});

    // The second read has the right CRC with its letters in lower case. The other damaged ones
    // carry fixed text: four hex digits, letters that are not hex, two characters and six.
    groups.push_back(InputGroup{"CRC fields",
                                {{make_frame(kReply, "", "abcd")},
                                 {make_frame(kReply, "", lower_case(reference_crc_text(kReply)))},
                                 {make_frame(kReply, "", "GGGG")},
                                 {make_frame(kReply, "", "12")},
                                 {make_frame(kReply, "", "123456")},
                                 {b}}});

    // The sixth read announces 100 bytes, but a line end comes after 30. Counted out, the 100
    // bytes would reach 68 bytes into b, which is a whole frame of its own.
    groups.push_back(InputGroup{"line ends",
                                {{make_frame(kReply, "", "", "\n")},
                                 {make_frame(kReply, "", "", "\r")},
                                 {make_frame(kReply, "", "", "\r\r\n")},
                                 {make_frame(kReply, "", "", "\n\r")},
                                 {make_frame("QN=1;CN=2011;CP=&&w01018-Rtd=1\r\n2&&")},
                                 {"##0100QN=1;CN=2011;CP=&&w01018-Rtd=1\r\n" + b},
                                 {b}}});

    // Four length digits count up to 9999, and "##", length, CRC and line end add 12 bytes: 10011
    // in all.
    const std::string longest = sized_frame(10011, 7);
    // This has no line end and is 6 + 10 + 10100 = 10116 bytes long, 105 more than the longest
    // frame.
    std::string over_long = "##9999QN=1;CP=&&" + std::string(10100, 'x');
    groups.push_back(InputGroup{"the longest frame in one read", one(longest + b)});
    groups.push_back(InputGroup{"the longest frame in reads of 512 bytes", cut(longest + b, {512})});
    groups.push_back(
        InputGroup{"a candidate longer than the longest frame, then a frame", cut(over_long + a + "\r\n" + b, {4096})});
    // One byte more than four length digits can express.
    groups.push_back(InputGroup{"a frame with a segment of 10000 bytes", one(make_frame(std::string(10000, 'y')) + b)});
    // The candidate is 3016 bytes long after the first read and 3150 with a; the third read takes
    // it to 10150, past the 10011 of the longest frame.
    groups.push_back(InputGroup{"a candidate held up to its limit, a frame inside it",
                                {{"##0500QN=1;CP=&&" + std::string(3000, 'z')}, {a}, {std::string(7000, 'z')}, {b}}});

    // The third read stops at byte 120, among the cipher bytes, which start after the 91 bytes up
    // to "CP=&&".
    groups.push_back(InputGroup{"encrypted frames, no key",
                                {{kEncryptedCrLf + b},
                                 {kEncryptedHashes + a},
                                 {kEncryptedCrLf.substr(0, 120)},
                                 {kEncryptedCrLf.substr(120) + b}}});

    groups.push_back(InputGroup{"seventy frames in one read", one(small_frames(70))});
    // This group and the next must stay neighbours: the first 50 bytes of b wait here, and only
    // the next group completes them.
    groups.push_back(InputGroup{"a frame left waiting", one(a + b.substr(0, 50))});
    groups.push_back(InputGroup{"the rest of it", one(b.substr(50) + a)});
    return groups;
}

}  // namespace transcript
