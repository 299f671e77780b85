/*
 * Runs the Send command on a recording link and compares the bytes written, the status variable
 * and the optional frame variable. A UTF-8 segment, from a host variable or literal text, is
 * converted to GB18030 and framed as ##, a decimal length, the data, a four-character CRC and CR
 * LF. The status variable gets 0 after a write and -1 when none succeeded, while Run returns 0
 * either way. The last two tests call the converter directly.
 */
#include "hj212/commands/Gb18030.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/unit/commands/CommandFixture.h"

namespace {

using commands_test::CommandTest;
using commands_test::reference_frame;

const char kCubic[] = "U=m\xc2\xb3;V=m\xc2\xb3";                    // 11 bytes of UTF-8
const char kCubicGb[] = "U=m\x81\x30\x85\x36;V=m\x81\x30\x85\x36";  // 15 bytes of GB18030
const char kTest[] = "\xe6\xb5\x8b\xe8\xaf\x95";                    // two Chinese characters
const char kTestGb[] = "\xb2\xe2\xca\xd4";

// Si starts at 99 and F at "old", so a test can tell a variable that Send set from one it left
// alone.
class SendTest : public CommandTest {
protected:
    SendTest() {
        db.AddString("S", "");
        db.AddInt("Si", 99);
        db.AddString("F", "old");
    }
};

TEST_F(SendTest, AsciiSegmentsGoOutUnchanged) {
    // Each frame is 12 bytes longer than its segment: 2 for ##, 4 for the length, 4 for the CRC
    // and 2 for CR LF, so 21 bytes give 33. An empty segment is still sent.
    const struct {
        const char* segment;
        const char* frame;
        std::size_t size;
    } cases[] = {
        {"ST=32;CN=2011;CP=&&&&", "##0021ST=32;CN=2011;CP=&&&&3480\r\n", 33},
        {"", "##0000FFFF\r\n", 12},
        {"abc", "##0003abcD701\r\n", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        db.AddString("D", c.segment);
        // Reset on each pass, or the 0 left by the pass before would satisfy the check on Si.
        db.AddInt("Si", 99);
        db.AddString("F", "old");
        const std::size_t before = link.Writes().size();
        EXPECT_EQ(Run("Send(D,Si,F)"), 0);
        EXPECT_EQ(status(), 0u);
        ASSERT_EQ(link.Writes().size(), before + 1);
        EXPECT_EQ(link.Writes().back(), std::string(c.frame, c.size));
        EXPECT_EQ(link.WriteLengthArgs().back(), static_cast<int>(c.size));
        EXPECT_EQ(link.WriteTimeParams().back(), kTimeParam);
        EXPECT_EQ(db.Get("Si").i, 0);
        EXPECT_EQ(db.Get("F").s, c.frame);
    }
}

TEST_F(SendTest, LiteralSegmentAndStringStatus) {
    // No variable is called ST=32, so the argument stands for its own text. S holds a string and
    // receives the status as text.
    EXPECT_EQ(Run("Send(ST=32,S)"), 0);
    ASSERT_EQ(link.Writes().size(), 1u);
    EXPECT_EQ(link.Writes()[0], reference_frame("ST=32"));
    EXPECT_EQ(db.Get("S").s, "0");
    EXPECT_EQ(db.Get("F").s, "old");  // two arguments: no frame variable
}

// The length field and the CRC describe the GB18030 bytes on the link; the
// frame variable keeps the host's UTF-8 text between the same two fields.
TEST_F(SendTest, NonAsciiFrameIsSelfConsistent) {
    const struct {
        const char* what;
        std::string segment;
        std::string wire_segment;
        const char* length;
    } cases[] = {
        {"cubic metres", kCubic, kCubicGb, "0015"},
        {"two Chinese characters", kTest, kTestGb, "0004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db.AddString("D", c.segment);
        EXPECT_EQ(Run("Send(D,Si,F)"), 0);
        // The CRC of the GB18030 bytes serves both expectations. For cubic metres the frame
        // variable says 0015 although its own text is 11 bytes long.
        const std::string crc = vantrel::testsupport::reference_crc_text(c.wire_segment);
        const std::string wire = std::string("##") + c.length + c.wire_segment + crc + "\r\n";
        ASSERT_FALSE(link.Writes().empty());
        EXPECT_EQ(link.Writes().back(), wire);
        EXPECT_EQ(link.WriteLengthArgs().back(), static_cast<int>(wire.size()));
        EXPECT_EQ(db.Get("Si").i, 0);
        EXPECT_EQ(db.Get("F").s, std::string("##") + c.length + c.segment + crc + "\r\n");
    }
}

// What the driver sends, its own receive path accepts.
TEST_F(SendTest, SentChineseFrameIsAcceptedOnReceive) {
    db.AddString("D", std::string("ST=32;CN=2011;CP=&&") + kTest + "&&");
    ASSERT_EQ(Run("Send(D,Si)"), 0);
    ASSERT_EQ(link.Writes().size(), 1u);
    const std::string wire = link.Writes()[0];
    // Plays the recorded bytes back as if the peer had sent them. GetData does not convert them,
    // so f holds GB18030 and not the UTF-8 given to Send.
    vantrel::testsupport::LinkAccess::receive_bytes(system, wire.data(), wire.size());
    db.AddString("f", "");
    db.AddInt("r", 9);
    EXPECT_EQ(Run("GetData(f,r)"), 0);
    EXPECT_EQ(db.Get("f").s, wire);
    EXPECT_EQ(db.Get("r").i, 0);
}

TEST_F(SendTest, NoLinkStillWritesTheFrameVariable) {
    data.m_pComm = nullptr;
    db.AddString("D", "abc");
    vantrel::testsupport::LinkAccess::status(system) = 5;
    EXPECT_EQ(Run("Send(D,Si,F)"), 0);
    EXPECT_EQ(status(), 0u);
    EXPECT_EQ(db.Get("Si").i, -1);
    EXPECT_EQ(db.Get("F").s, "##0003abcD701\r\n");
}

TEST_F(SendTest, RefusedWriteIsNotRetried) {
    db.AddString("D", "abc");
    link.FailWrites(1);
    EXPECT_EQ(Run("Send(D,Si)"), 0);
    EXPECT_EQ(db.Get("Si").i, -1);
    // The length list counts the refused call too, so a size of 1 proves a single attempt.
    EXPECT_EQ(link.WriteLengthArgs().size(), 1u);
    EXPECT_EQ(Run("Send(D,Si)"), 0);
    EXPECT_EQ(db.Get("Si").i, 0);
}

// Text that is not UTF-8 cannot be framed for the peer: nothing is sent.
TEST_F(SendTest, InvalidUtf8SendsNothing) {
    // In turn: a byte UTF-8 never uses, a three-byte character cut after two, an overlong slash,
    // and a continuation byte without a lead byte.
    const std::string cases[] = {"\xff", "abc\xe6\xb5", "\xc0\xaf", "a\x80z"};
    for (const std::string& segment : cases) {
        SCOPED_TRACE(::testing::PrintToString(segment));
        db.AddString("D", segment);
        db.AddInt("Si", 99);
        EXPECT_EQ(Run("Send(D,Si,F)"), 0);
        EXPECT_EQ(status(), 0u);
        EXPECT_EQ(db.Get("Si").i, -1);
        // The host still sees the frame it asked for, counted over its bytes.
        EXPECT_EQ(db.Get("F").s, reference_frame(segment));
    }
    EXPECT_TRUE(link.WriteLengthArgs().empty());
}

TEST_F(SendTest, WrongCountsSendNothing) {
    db.AddString("D", "abc");
    // The count is refused before any variable is touched, so Si keeps 99. Run returns -5 and the
    // status holds 5.
    EXPECT_EQ(Run("Send(D)"), -5);
    EXPECT_EQ(Run("Send(D,Si,F,X)"), -5);
    EXPECT_EQ(status(), 5u);
    EXPECT_TRUE(link.WriteLengthArgs().empty());
    EXPECT_EQ(db.Get("Si").i, 99);
}

// The host's texts end at a NUL: what follows one is never framed or sent.
TEST_F(SendTest, SegmentEndsAtItsFirstNul) {
    // The explicit 16 keeps the bytes after the NUL, which a plain C string would lose. Only the
    // first argument is cut: Si and F are still found, and the frame is 12 + 2 = 14 bytes.
    EXPECT_EQ(Run(std::string("Send(ab\0cd,Si,F)", 16)), 0);
    ASSERT_EQ(link.Writes().size(), 1u);
    EXPECT_EQ(link.Writes()[0], reference_frame("ab"));
    EXPECT_EQ(link.WriteLengthArgs()[0], 14);
    EXPECT_EQ(db.Get("F").s, reference_frame("ab"));
    EXPECT_EQ(db.Get("Si").i, 0);
}

TEST_F(SendTest, LongSegmentGetsAFiveDigitLength) {
    const std::string segment(10000, 'a');
    db.AddString("D", segment);
    EXPECT_EQ(Run("Send(D,Si)"), 0);
    ASSERT_EQ(link.Writes().size(), 1u);
    // Four digits are the minimum width, not a limit: 10000 takes five, one byte more than the
    // usual 12 around the data.
    EXPECT_EQ(link.Writes()[0].substr(0, 7), "##10000");
    EXPECT_EQ(link.Writes()[0].size(), 10000u + 13u);
}

TEST(Gb18030, Conversions) {
    const struct {
        std::string utf8;
        bool ok;
        std::string gb;
    } cases[] = {
        {"", true, ""},
        {"ST=32;CN=2011", true, "ST=32;CN=2011"},
        {kCubic, true, kCubicGb},
        {kTest, true, kTestGb},
        {"\xe2\x82\xac", true, "\xa2\xe3"},              // euro sign
        {"\xf0\x9f\x98\x80", true, "\x94\x39\xfc\x36"},  // outside the BMP
        {"\xff", false, ""},
        {"\xe6\xb5", false, ""},      // truncated at the end
        {"\xed\xa0\x80", false, ""},  // a surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.utf8));
        // Starts non-empty to show that a failed conversion clears the output.
        std::string out = "junk";
        EXPECT_EQ(HJ::utf8_to_gb18030(c.utf8, out), c.ok);
        EXPECT_EQ(out, c.gb);
    }
}

// Worst case for the output size: every 2-byte UTF-8 character takes four.
TEST(Gb18030, WorstCaseExpansionFits) {
    // Each pass adds two bytes of input and four of output, so 6000 bytes must become 12000.
    std::string utf8;
    std::string gb;
    for (int i = 0; i < 3000; ++i) {
        utf8 += "\xc2\xb3";
        gb += "\x81\x30\x85\x36";
    }
    std::string out;
    ASSERT_TRUE(HJ::utf8_to_gb18030(utf8, out));
    EXPECT_EQ(out, gb);
}

}  // namespace
