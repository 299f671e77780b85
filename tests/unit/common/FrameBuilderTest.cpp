#include "tools/common/FrameBuilder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <string>

#include "tests/support/PublicFrames.h"
#include "tools/common/FrameLayout.h"

namespace {

using vantrel::common::build_frame;
using vantrel::common::segment_crc;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The platform's builder makes, byte for byte, the frames of the public
// table whose CRC is known: every accepted frame (its CRC in upper case),
// and the CRC the table notes for the segment of a frame rejected for its CRC.
TEST(FrameBuilder, BuildsThePublicFramesWithTheirKnownCrc) {
    const auto frames = vantrel::testsupport::load_public_frames();
    const std::regex noted_crc("CRC of data segment ([0-9A-F]{4})");
    int built = 0, crcs = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE("line " + std::to_string(f.line) + ": " + f.note);
        const std::size_t cr = f.bytes.find("\r\n");
        if (cr == std::string::npos || cr < 10) continue;
        const std::string candidate = f.bytes.substr(0, cr + 2);
        const std::string segment = candidate.substr(6, candidate.size() - vantrel::common::kFrameOverhead);
        if (f.accept) {
            const std::string crc = candidate.substr(candidate.size() - 6, 4);
            EXPECT_EQ(build_frame(segment), candidate.substr(0, candidate.size() - 6) + upper(crc) + "\r\n");
            ++built;
        }
        std::smatch m;
        if (std::regex_search(f.note, m, noted_crc)) {
            EXPECT_EQ(segment_crc(segment), m[1].str());
            ++crcs;
        }
    }
    EXPECT_GT(built, 10);
    EXPECT_GT(crcs, 5);
}

TEST(FrameBuilder, FramesByHand) {
    struct Case {
        std::string segment;
        std::string frame;
    };
    const Case cases[] = {
        {"ST=32;CN=2011;CP=&&&&", "##0021ST=32;CN=2011;CP=&&&&3480\r\n"},
        {"abc", "##0003abcD701\r\n"},
        {"", "##0000FFFF\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(build_frame(c.segment), c.frame) << c.segment;
    // From 10000 bytes the length field has five digits.
    const std::string big(10000, 'a');
    EXPECT_EQ(build_frame(big).substr(0, 7), "##10000");
    EXPECT_EQ(vantrel::common::frame_length_field(999), "0999");
}

}  // namespace
