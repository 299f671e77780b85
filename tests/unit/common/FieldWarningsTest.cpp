/*
 * Checks the warnings on a frame's fields, which are separate from the verdict on its framing.
 * Segments written by hand go through decode_segment and check_fields, while whole frames from the
 * public table go through describe, which gives verdict and warnings together. Both use the
 * built-in code table and compare the complete list in order, so an extra, missing or moved
 * warning fails. The calendar rule, is_real_time, has a test of its own.
 */
#include "tools/common/FieldWarnings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/PublicFrames.h"
#include "tools/common/FrameDescription.h"

namespace {

using ::testing::ElementsAreArray;
using vantrel::common::CodeTable;

// Takes the bare segment, without length field or CRC, so no case here can fail on its framing.
std::vector<std::string> warnings_of(const std::string& segment) {
    return vantrel::common::check_fields(vantrel::common::decode_segment(segment), CodeTable::builtin());
}

// Flag=5 is binary 101. The bits above the lowest two give version 1, and the packet bit (value 2)
// is clear, so PNUM and PNO may be absent without a warning.
const std::string kGood =
    "QN=20260902083001000;ST=32;CN=2011;PW=123456;MN=010000A8900016F000169DC0;Flag=5;"
    "CP=&&DataTime=20260902083000;w01018-Rtd=22.1,w01018-Flag=N&&";

TEST(FieldWarnings, OneWarningPerMistake) {
    struct Case {
        const char* what;
        std::string segment;
        // The whole list in the order it is given; an empty one means that the segment must draw
        // no warning at all.
        std::vector<std::string> warnings;
    };
    const std::string mn = "MN=010000A8900016F000169DC0";
    // Leaves out QN so that the QN rows can put their own in front. Rows that change MN, PW, ST,
    // CN or Flag write the header out instead.
    const std::string head = "ST=32;CN=2011;PW=123456;" + mn + ";Flag=4;";
    const std::string qn = "QN=20260902083001000;";
    const std::string cp = "CP=&&DataTime=20260902083000&&";
    // The version is the Flag divided by 4: 0 gives 0, 8 gives 2 and 12 gives 3, which is unknown.
    // In the row "value not a number", 5x stands after w01018-Rtd in the segment, yet its missing
    // '=' is reported first, ahead of the warnings on values. The double space in "a01012-Avg  is"
    // is the empty value between its two blanks.
    const Case cases[] = {
        {"a clean frame", kGood, {}},
        {"QN missing", head + cp, {"QN missing: the frame cannot be answered"}},
        {"QN short", "QN=2026090208300100;" + head + cp, {"QN 2026090208300100 is not yyyyMMddHHmmsszzz"}},
        {"QN no time", "QN=20261345083001000;" + head + cp, {"QN 20261345083001000 is not a real time"}},
        {"QN 30 February", "QN=20260230083001000;" + head + cp, {"QN 20260230083001000 is not a real time"}},
        {"MN of 2005",
         qn + "ST=32;CN=2011;PW=123456;MN=LD130133000015;Flag=4;" + cp,
         {"MN has 14 characters: an HJ/T 212-2005 frame (HJ 212-2017 has 24)"}},
        {"MN other", qn + "ST=32;CN=2011;PW=123456;MN=ABC;Flag=4;" + cp, {"MN has 3 characters, 24 expected"}},
        {"MN missing", qn + "ST=32;CN=2011;PW=123456;Flag=4;" + cp, {"MN missing: the station is not named"}},
        {"PW missing", qn + "ST=32;CN=2011;" + mn + ";Flag=4;" + cp, {"PW missing"}},
        {"ST and CN unknown", qn + "ST=99;CN=abcd;PW=1;" + mn + ";Flag=4;" + cp, {"ST 99 unknown", "CN abcd unknown"}},
        {"Flag 7: D without packets",
         qn + "ST=32;CN=2011;PW=1;" + mn + ";Flag=7;" + cp,
         {"Flag bit D (packets) set without PNUM and PNO"}},
        {"Flag 7 with packets", qn + "ST=32;CN=2011;PW=1;" + mn + ";Flag=7;PNUM=2;PNO=1;" + cp, {}},
        {"Flag 0", qn + "ST=32;CN=2011;PW=1;" + mn + ";Flag=0;" + cp, {"Flag version 0: an HJ/T 212-2005 frame"}},
        {"Flag 8: HJ 212-2025", qn + "ST=32;CN=2011;PW=1;" + mn + ";Flag=8;" + cp, {}},
        {"Flag 12",
         qn + "ST=32;CN=2011;PW=1;" + mn + ";Flag=12;" + cp,
         {"Flag version 3 unknown (1 is HJ 212-2017, 2 HJ 212-2025)"}},
        {"Flag text", qn + "ST=32;CN=2011;PW=1;" + mn + ";Flag=x;" + cp, {"Flag x is not a number from 0 to 255"}},
        {"no CP", qn + head, {"no CP=&&...&& field"}},
        {"CP open", qn + head + "CP=&&DataTime=20260902083000", {"CP not closed by &&"}},
        {"item without =", qn + head + "CP=&&DataTime=20260902083000;w01018-Rtd&&", {"item w01018-Rtd has no '='"}},
        {"DataTime no time",
         qn + head + "CP=&&DataTime=2026-13-45&&",
         {"DataTime 2026-13-45 is not a real time (yyyyMMddHHmmss)"}},
        {"DataTime of 17 digits",
         qn + head + "CP=&&DataTime=20160824003817000&&",
         {"DataTime 20160824003817000 is not a real time (yyyyMMddHHmmss)"}},
        {"value not a number",
         qn + head + "CP=&&DataTime=20260902083000;w01018-Rtd=1O.5,5x;a01012-Avg=&&",
         {"item 5x has no '='", "w01018-Rtd 1O.5 is not a number", "a01012-Avg  is not a number"}},
        {"negative and signed values",
         qn + head + "CP=&&DataTime=20260902083000;w01018-Rtd=-99.000;w01001-Avg=+7&&",
         {}},
        {"unknown data flag",
         qn + head + "CP=&&DataTime=20260902083000;w01018-Flag=Q&&",
         {"w01018-Flag Q is not a known data flag"}},
        {"a field with a number type", qn + head + "CP=&&RtdInterval=thirty&&", {"RtdInterval thirty is not a number"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(warnings_of(c.segment), ElementsAreArray(c.warnings));
    }
}

TEST(FieldWarnings, KnowsRealTimes) {
    // 2000 is a leap year because 400 divides it, while 1900 in the next list is not, being
    // divisible by 100 only. Texts of 14 and of 17 digits both pass here, though a DataTime of 17
    // digits draws a warning in the table above.
    for (const char* t : {"20260902083000", "20240229235959", "20000229000000", "20260101000000123"})
        EXPECT_TRUE(vantrel::common::is_real_time(t)) << t;
    // Nearly every text breaks a single rule: a day the month lacks, month 13, day 0, hour 24,
    // minute 60, second 60, 13 digits, a letter, a sign. The text with the plus sign is 14
    // characters long, so a test of length alone would let it through.
    for (const char* t : {"20250229000000", "19000229000000", "20261301000000", "20260100000000", "20260101240000",
                          "20260101006000", "20260101000060", "2026010100000", "2026010100000a", "", "+0260101000000"})
        EXPECT_FALSE(vantrel::common::is_real_time(t)) << t;
}

// Real frames: what each one is told besides its verdict.
TEST(FieldWarnings, RealFramesFromTheTable) {
    struct Case {
        const char* marker;  // a piece of the frame that finds it in the table
        const char* verdict;
        std::vector<std::string> warnings;
    };
    // A bad CRC does not stop the field checks, but a bad length does. In the ST0001 frame the PNO
    // value runs on to the end as "1&&w01001-Rtd=12.5", so one malformed tail causes two warnings:
    // no CP field is found, and PNO is no number.
    const Case cases[] = {
        {"CN=1062;PW=100000;MN=010000A8900016F000169DC0", "ok", {}},
        {"MN=ST0001;Flag=4;PNO=1&&",
         "ok",
         {"MN has 6 characters, 24 expected", "no CP=&&...&& field", "PNO 1&&w01001-Rtd=12.5 is not a number"}},
        {"DataTime=20160824003817000;B01",
         "ok",
         {"QN missing: the frame cannot be answered",
          "MN has 14 characters: an HJ/T 212-2005 frame (HJ 212-2017 has 24)",
          "DataTime 20160824003817000 is not a real time (yyyyMMddHHmmss)",
          // Codes of the 2005 edition, which HJ 212-2017 dropped.
          "code B01 unknown to the code table (B01-Rtd)", "code 011 unknown to the code table (011-Rtd)",
          "code 060 unknown to the code table (060-Rtd)"}},
        {"ST=51;CN=2011;MN=01100010001000", "bad-length", {}},  // no segment, no field checks
        {"ST=101;CN=2011",
         "ok",
         {"QN missing: the frame cannot be answered", "ST 101 unknown",
          "MN has 14 characters: an HJ/T 212-2005 frame (HJ 212-2017 has 24)",
          "code a34010 unknown to the code table (a34010-Rtd)", "code a34009 unknown to the code table (a34009-Rtd)",
          "code ua19004 unknown to the code table (ua19004-Rtd)",
          "code ua19005 unknown to the code table (ua19005-Rtd)",
          "code ua19003 unknown to the code table (ua19003-Rtd)"}},
        {"QN=20191112091100598;ST=31;CN=2051",
         "bad-crc",
         {"MN has 14 characters: an HJ/T 212-2005 frame (HJ 212-2017 has 24)",
          "field ValidNum unknown to the code table (a01006-ValidNum)",
          "field TotalNum unknown to the code table (a01006-TotalNum)"}},
        {"QN=20210301111100112;ST=21",
         "ok",
         {"MN has 13 characters, 24 expected", "code w01008 unknown to the code table (w01008-Rtd)"}},
    };
    const auto frames = vantrel::testsupport::load_public_frames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        const vantrel::testsupport::PublicFrame* found = nullptr;
        // There is no break, so the last frame that holds the marker wins; a marker should fit one
        // frame only. found points into frames, which must outlive its use below.
        for (const auto& f : frames)
            if (f.bytes.find(c.marker) != std::string::npos) found = &f;
        ASSERT_NE(found, nullptr);
        // Keeps the bytes up to and including the first CRLF, since describe takes a single
        // candidate. The marker must name a frame that has a CRLF: without one, npos + 2 wraps
        // round to 1 and leaves one byte.
        const std::string candidate = found->bytes.substr(0, found->bytes.find("\r\n") + 2);
        const auto d = vantrel::common::describe(candidate, CodeTable::builtin());
        EXPECT_EQ(vantrel::common::verdict_name(d.check.verdict), std::string(c.verdict));
        EXPECT_THAT(d.warnings, ElementsAreArray(c.warnings));
    }
}

}  // namespace
