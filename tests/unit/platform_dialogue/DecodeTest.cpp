/*
 * Checks decode_frames, which takes pasted text and a limit and returns one event for each line
 * that is neither blank nor a comment. A line may be a whole frame, a bare data segment, which
 * gets framed first, or neither, and the verdict in the event says how it fared. Frames with a
 * wrong CRC or length also get the corrected frame.
 */
#include "tools/platform/dialogue/Decode.h"

#include <gtest/gtest.h>

#include "tests/support/FrameMaker.h"
#include "tools/common/Escape.h"

namespace {

// The CP part holds four items, DataTime and three for w01018, which is where the count of 4 and
// the index 2 for w01018-Cou below come from. The Flag=5 before CP is not among them.
const std::string kSegment =
    "QN=20260902083001000;ST=32;CN=2051;PW=123456;MN=010000A8900016F000169DC0;Flag=5;"
    "CP=&&DataTime=20260902083000;w01018-Avg=22.1,w01018-Cou=0.003,w01018-Flag=N&&";

TEST(Decode, EachLineItsVerdictNamesAndTheFrameItShouldBe) {
    const std::string good = vantrel::testsupport::valid_frame(kSegment);
    // Both damaged frames carry the same segment as the good one, so the correction of either must
    // be exactly the good frame.
    const std::string bad_crc = vantrel::testsupport::make_frame(kSegment, "", "0000");
    const std::string bad_length = vantrel::testsupport::make_frame(kSegment, "0001");
    struct Case {
        std::string line;
        const char* verdict;
        bool composed;
        bool corrected;  // "should_be" given, and it is the good frame
    };
    const Case cases[] = {
        {good.substr(0, good.size() - 2), "ok", false, false},
        {vantrel::common::escape_bytes(good), "ok", false, false},  // "\r\n" written out
        {bad_crc.substr(0, bad_crc.size() - 2), "bad-crc", false, true},
        {bad_length.substr(0, bad_length.size() - 2), "bad-length", false, true},
        {kSegment, "ok", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Blank lines, a comment, leading spaces and a CRLF ending surround the line, and still
        // only one event may come out.
        const auto events = vantrel::platform::decode_frames("\n# a comment\n  " + c.line + "\r\n\n", 10);
        ASSERT_EQ(events.size(), 1u);
        const vantrel::common::Event& e = events[0];
        EXPECT_EQ(e["event"], "decoded");
        EXPECT_EQ(e["verdict"], c.verdict);
        EXPECT_EQ(e.contains("composed"), c.composed);
        EXPECT_EQ(e.contains("should_be"), c.corrected);
        if (c.corrected) {
            EXPECT_EQ(e["should_be"], vantrel::common::escape_bytes(good));
        }
        if (c.composed) {
            // For a bare segment, raw shows the frame built from it, not the line that was given.
            EXPECT_EQ(e["raw"], vantrel::common::escape_bytes(good));
        }
        // A wrong CRC must still yield names and items; the case with the wrong length is not held
        // to that.
        if (std::string(c.verdict) != "bad-length") {
            EXPECT_EQ(e["cn_name"], "上传污染物分钟数据");
            ASSERT_EQ(e["items"].size(), 4u);
            EXPECT_EQ(e["items"][2]["key"], "w01018-Cou");
            EXPECT_EQ(e["items"][2]["unit"], "kg");
        }
    }
}

TEST(Decode, TakesAtMostTheFramesAskedFor) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += kSegment + "\n";
    EXPECT_EQ(vantrel::platform::decode_frames(text, 7).size(), 7u);
    EXPECT_TRUE(vantrel::platform::decode_frames("\n\n# only comments\n   \n", 7).empty());
}

}  // namespace

namespace {

// A line that is no frame and no data segment is said to be none.
TEST(Decode, SaysWhenALineIsNoFrame) {
    // The last of these has QN and ST but no CN; adding CN=2011, as below, is enough to make it a
    // data segment.
    for (const char* line : {"hello world", "w01018-Rtd=1", "QN=1;ST=32"}) {
        SCOPED_TRACE(line);
        const auto events = vantrel::platform::decode_frames(line, 10);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["verdict"], "not-a-frame");
        EXPECT_EQ(events[0]["raw"], line);
    }
    EXPECT_EQ(vantrel::platform::decode_frames("QN=1;ST=32;CN=2011", 10)[0]["verdict"], "ok")
        << "a data segment without its CP is still framed and judged";
}

}  // namespace
