/*
 * Checks that decode tells ASCII, UTF-8 and GB18030 bytes apart and turns them into UTF-8,
 * escaping as \xHH the bytes that fit none of them, and that display_text also makes control
 * characters visible. The GB18030 input for the round trip comes from iconv.
 */
#include "tools/common/TextDecode.h"

#include <iconv.h>

#include <gtest/gtest.h>

namespace {

using vantrel::common::decode;
using vantrel::common::Encoding;

// What the driver does on the way out: UTF-8 to GB18030 by iconv.
std::string to_gb18030(const std::string& utf8) {
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // iconv takes a writable char**, so it works on a copy.
    std::string in = utf8;
    // A GB18030 character takes at most 4 bytes, so this room cannot run out.
    std::string out(utf8.size() * 4 + 4, '\0');
    char* src = &in[0];
    char* dst = &out[0];
    std::size_t left = in.size(), room = out.size();
    EXPECT_NE(iconv(cd, &src, &left, &dst, &room), static_cast<std::size_t>(-1));
    iconv_close(cd);
    // iconv lowers room by what it wrote: for 啊 the buffer is 16 bytes, 14 stay free and 2 are
    // kept.
    out.resize(out.size() - room);
    return out;
}

TEST(TextDecode, Gb18030RoundTrip) {
    // Two-byte and four-byte GB18030 characters, and ASCII around them.
    for (const std::string text : {"化学需氧量", "MN=站点一;Info=泵房😀", "pH值 ℃ μS/cm", "啊"}) {
        SCOPED_TRACE(text);
        const std::string wire = to_gb18030(text);
        // Text that came out unchanged would prove nothing about GB18030.
        ASSERT_NE(wire, text);
        const auto d = decode(wire);
        EXPECT_EQ(d.encoding, Encoding::Gb18030);
        EXPECT_EQ(d.utf8, text);
    }
    EXPECT_EQ(to_gb18030("啊"), "\xB0\xA1");  // the first character of GB 2312
}

TEST(TextDecode, TellsEncodingsApart) {
    struct Case {
        std::string bytes;
        Encoding encoding;
        std::string utf8;
    };
    const Case cases[] = {
        {"", Encoding::Ascii, ""},
        {"ST=32;CN=2011", Encoding::Ascii, "ST=32;CN=2011"},
        {"\xE5\x8C\x96", Encoding::Utf8, "化"},  // UTF-8 wins when valid
        {"\xBB\xAF\xD1\xA7", Encoding::Gb18030, "化学"},
        {"a\xFF\xFF", Encoding::Invalid, "a\\xFF\\xFF"},     // neither
        {"\xB0", Encoding::Invalid, "\\xB0"},                // a character cut off
        {"\x81\x30\x81", Encoding::Invalid, "\\x810\\x81"},  // a four-byte one cut off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const auto d = decode(c.bytes);
        EXPECT_EQ(d.encoding, c.encoding);
        // For Invalid input the ASCII bytes stay as they are: 81 30 81 becomes \x81, the digit 0,
        // then \x81.
        EXPECT_EQ(d.utf8, c.utf8);
    }
}

TEST(TextDecode, DisplayTextKeepsCharactersAndEscapesControls) {
    EXPECT_EQ(vantrel::common::display_text("\xBB\xAF\r\n\\"), "化\\r\\n\\\\");
    EXPECT_EQ(vantrel::common::display_text("化\t"), "化\\t");
    // The literal is split because a hex escape takes every hex digit after it, so the a would
    // join \xFF.
    EXPECT_EQ(vantrel::common::display_text("\xFF"
                                            "a"),
              "\\xFFa");
}

}  // namespace
