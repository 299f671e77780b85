/*
 * Runs byte strings through check_candidate and pins the verdict, the reason text and the CRC
 * details it returns. Public frames are cut at their first CR LF and judged by both
 * check_candidate and HJ::check_frame, so the two cannot drift apart unnoticed. Frames from
 * make_frame then vary one field at a time to show which check answers.
 */
#include <gtest/gtest.h>

#include <string>

#include "hj212/frame/Frame.h"
#include "tests/support/FrameMaker.h"
#include "tests/support/PublicFrames.h"
#include "tools/common/FrameVerdict.h"

namespace {

using vantrel::common::check_candidate;
using vantrel::common::Verdict;
using vantrel::testsupport::make_frame;

// The simulator's verdict must agree with the driver's check on every real
// frame, and name the public table's verdict.
TEST(FrameVerdict, AgreesWithTheDriverOnPublicFrames) {
    const auto frames = vantrel::testsupport::load_public_frames();
    // Without this floor, an empty table would leave the loop idle and the agreement would be
    // untested.
    ASSERT_GT(frames.size(), 20u);
    int accepted = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE("line " + std::to_string(f.line) + ": " + f.note);
        // Only the span through the first CR LF is a candidate.
        const std::size_t cr = f.bytes.find("\r\n");
        // With no CR LF there is no candidate to cut, so the table itself must list the line as
        // rejected.
        if (cr == std::string::npos) {
            EXPECT_FALSE(f.accept);
            continue;
        }
        const std::string candidate = f.bytes.substr(0, cr + 2);
        const auto check = check_candidate(candidate);
        EXPECT_EQ(check.verdict == Verdict::Ok, f.accept);
        EXPECT_EQ(check.verdict == Verdict::Ok, HJ::check_frame(candidate.data(), candidate.size()));
        if (check.verdict == Verdict::Ok) ++accepted;
    }
    // Agreement alone would also hold if both checks refused everything.
    EXPECT_GT(accepted, 10);
}

TEST(FrameVerdict, NamesTheFirstFailedCheck) {
    // The segment is 21 bytes long. The length field is read in base 10 as strtol does: " 021" and
    // "+021" give 21, while "0x15" stops at the x and gives 0, although 0x15 is 21.
    const std::string seg = "ST=32;CN=2011;CP=&&&&";
    struct Row {
        const char* name;
        // A std::string because the NUL row needs its length given: 5 + 1 + 2 = 8 bytes, where a
        // plain literal would end after ST=32.
        std::string frame;
        Verdict verdict;
        const char* reason;
    } rows[] = {
        {"valid", make_frame(seg), Verdict::Ok, ""},
        {"lower-case crc", make_frame("abc", "", "d701"), Verdict::Ok, ""},
        {"empty segment", "##0000FFFF\r\n", Verdict::TooShort, "12 bytes, a frame needs more than 12"},
        {"length one short", make_frame(seg, "0020"), Verdict::BadLength, "length field 20, data segment is 21 bytes"},
        {"length read as strtol", make_frame(seg, " 021"), Verdict::Ok, ""},
        {"signed length", make_frame(seg, "+021"), Verdict::Ok, ""},
        {"hex length", make_frame(seg, "0x15"), Verdict::BadLength, "length field 0, data segment is 21 bytes"},
        {"wrong crc", make_frame(seg, "", "3481"), Verdict::BadCrc, "CRC field 3481, CRC of data segment 3480"},
        {"non-hex crc", make_frame(seg, "", "34G0"), Verdict::BadCrc, "CRC field 34G0, CRC of data segment 3480"},
        {"nul byte", make_frame(std::string("ST=32\0CN", 8)), Verdict::NulByte, "NUL byte inside the frame"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto check = check_candidate(r.frame);
        EXPECT_STREQ(vantrel::common::verdict_name(check.verdict), vantrel::common::verdict_name(r.verdict));
        EXPECT_EQ(check.reason, r.reason);
    }
}

TEST(FrameVerdict, ReportsTheCrcCase) {
    const auto upper = check_candidate(make_frame("abc"));
    EXPECT_EQ(upper.crc, "D701");
    EXPECT_FALSE(upper.lower_case_crc);
    const auto lower = check_candidate(make_frame("abc", "", "d701"));
    EXPECT_EQ(lower.verdict, Verdict::Ok);
    EXPECT_EQ(lower.crc, "d701");
    // crc keeps the letters as sent while crc_expected is in upper case, so comparing the two must
    // ignore case.
    EXPECT_EQ(lower.crc_expected, "D701");
    EXPECT_TRUE(lower.lower_case_crc);
}

}  // namespace
