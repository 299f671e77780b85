// Send on a panel whose system library has no iconv modules. Run only as
// the plugin_send_without_converter test of the ARM builds, under qemu with
// no modules on the converter path (the ARM sysroots have none).
#include <iconv.h>

#include "tests/plugin/commands_Fixture.h"

namespace {

using commandstest::RunningDevice;

using SendWithoutConverter = RunningDevice;

TEST_F(SendWithoutConverter, AsciiIsSentAsItIsAnythingElseNot) {
    const iconv_t cd = iconv_open("GB18030//IGNORE", "UTF-8");
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    ASSERT_EQ(reinterpret_cast<iconv_t>(-1), cd) << "the converter opens here: this test needs a system without it";

    const struct {
        std::string segment;
        std::string wire;  // empty: nothing may be written
    } cases[] = {
        {"ST=32;CN=2011;CP=&&&&", "##0021ST=32;CN=2011;CP=&&&&3480\r\n"},
        {"abc", "##0003abcD701\r\n"},
        {"", "##0000FFFF\r\n"},
        {"\xe6\xb1\xa1\xe6\x9f\x93", ""},  // two Chinese characters
        {"U=m\xc2\xb3", ""},               // one byte above 0x7F is enough
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        db.AddString("D", c.segment);
        db.AddInt("Ok", 99);
        const std::size_t before = link.Writes().size();
        EXPECT_EQ(0, command("Send(D,Ok)"));
        if (c.wire.empty()) {
            EXPECT_EQ(before, link.Writes().size());
            EXPECT_EQ(-1, db.Get("Ok").i);
        } else {
            ASSERT_EQ(before + 1, link.Writes().size());
            EXPECT_EQ(c.wire, link.Writes().back());
            EXPECT_EQ(0, db.Get("Ok").i);
        }
    }
}

}  // namespace
