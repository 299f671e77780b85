/*
 * Covers how a line typed or read from a file becomes the bytes sent. read_send_file splits a file
 * into lines, and bytes_for_line turns one line into a frame, or returns false when there is
 * nothing to send. Segments get a frame built around them, with chosen faults; complete frames go
 * out as written. The escapes that make control bytes writable in such lines are tested last.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tools/common/Escape.h"
#include "tools/common/FrameVerdict.h"
#include "tools/platform/dialogue/SendLines.h"

namespace {

using vantrel::common::Verdict;
using vantrel::platform::ContentFaults;

// Each fault makes exactly the check it is meant for fail.
TEST(SendLines, BuildsFramesWithTheChosenFault) {
    const std::string seg = "ST=32;CN=2011;CP=&&&&";
    // The faults are given by position: bad CRC, bad length, lower-case CRC. A wrong CRC is the
    // right one with its last digit raised by one, 3480 to 3481, and a wrong length is one too
    // high, 21 to 22, with the CRC left right.
    struct Row {
        const char* name;
        ContentFaults faults;
        std::string frame;
        Verdict verdict;
    } rows[] = {
        {"none", {}, "##0021ST=32;CN=2011;CP=&&&&3480\r\n", Verdict::Ok},
        {"bad crc", {true, false, false}, "##0021ST=32;CN=2011;CP=&&&&3481\r\n", Verdict::BadCrc},
        {"bad length", {false, true, false}, "##0022ST=32;CN=2011;CP=&&&&3480\r\n", Verdict::BadLength},
        {"lower crc", {false, false, true}, "##0003abcd701\r\n", Verdict::Ok},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string out;
        // The CRC of seg, 3480, has no letters, so lower case would not show; abc has D701. The
        // checker accepts d701 as well.
        ASSERT_TRUE(vantrel::platform::bytes_for_line(r.faults.lower_crc ? "abc" : seg, r.faults, out));
        EXPECT_EQ(out, r.frame);
        EXPECT_EQ(vantrel::common::check_candidate(out).verdict, r.verdict);
    }
    // The last CRC digit wraps from F to 0.
    EXPECT_EQ(vantrel::platform::build_faulty_frame("", {true, false, false}), "##0000FFF0\r\n");
}

TEST(SendLines, ReadsRawFramesTableRowsAndComments) {
    // Both faults are on in every row, so a raw frame that comes out unchanged proves that they
    // are not applied to it.
    const ContentFaults bad{true, true, false};
    // The expected hex row is split into two literals because C++ would otherwise read the
    // following c and D as more digits of \x01. In the table row real tabs part the columns and
    // the frame is the third, while a written \t belongs to the segment.
    struct Row {
        const char* name;
        std::string line;
        bool sends;
        std::string bytes;
    } rows[] = {
        {"raw frame, faults not applied", "##0003abcD701\\r\\n", true, "##0003abcD701\r\n"},
        {"raw with hex escape", "##0003a\\x01cD701", true,
         "##0003a\x01"
         "cD701"},
        {"table row", "reject\tnote\t##0003abc0000\\r\\n", true, "##0003abc0000\r\n"},
        {"comment", "# a comment", false, ""},
        {"empty", "", false, ""},
        {"segment with escape", "a\\tb", true, vantrel::platform::build_faulty_frame("a\tb", bad)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string out;
        EXPECT_EQ(vantrel::platform::bytes_for_line(r.line, bad, out), r.sends);
        if (r.sends) {
            EXPECT_EQ(out, r.bytes);
        }
    }
}

TEST(SendLines, ReadsAFileWithEitherLineEnd) {
    const std::string path = ::testing::TempDir() + "platform_send_lines.txt";
    {
        // Binary mode keeps \r\n as written on every system, and the block closes the file before
        // it is read.
        std::ofstream f(path, std::ios::binary);
        f << "ST=32\r\n# note\nabc";
    }
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(vantrel::platform::read_send_file(path, lines, error)) << error;
    // Comment lines are still returned here; bytes_for_line is what skips them. The last line
    // counts without a line end.
    EXPECT_EQ(lines, (std::vector<std::string>{"ST=32", "# note", "abc"}));
    EXPECT_FALSE(vantrel::platform::read_send_file(path + ".missing", lines, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

// The one escape used by the host's output, the simulator's events and send
// lines, and the frame table of the tests.
TEST(TextEscape, RoundTripsEveryByteThroughPrintableAscii) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string text = vantrel::common::escape_bytes(all);
    for (const char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7F);
    EXPECT_EQ(vantrel::common::unescape_bytes(text), all);
    EXPECT_EQ(vantrel::common::escape_bytes("##0003abcD701\r\n"), "##0003abcD701\\r\\n");
    // The length 7 is needed because the text holds a zero byte, which would end it early.
    EXPECT_EQ(vantrel::common::escape_bytes(std::string("a\\b\t\0\x7F\xB0", 7)), "a\\\\b\\t\\x00\\x7F\\xB0");
    EXPECT_EQ(vantrel::common::escape_bytes(""), "");
    EXPECT_EQ(vantrel::common::unescape_bytes("\\xb0\\xB0"), "\xB0\xB0");
    // Unknown and incomplete escapes stand for themselves.
    EXPECT_EQ(vantrel::common::unescape_bytes("\\x4\\q\\"), "\\x4\\q\\");
    EXPECT_EQ(vantrel::common::unescape_bytes("\\xG1\\x"), "\\xG1\\x");
}

}  // namespace
