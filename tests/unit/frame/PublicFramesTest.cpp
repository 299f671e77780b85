/*
 * Cuts a candidate out of each public test frame and holds HJ::check_frame's result against the
 * verdict stored with it. The total accepted is fixed too, and a second test covers the escape
 * decoder.
 */
#include <gtest/gtest.h>

#include <string>

#include "hj212/frame/Frame.h"
#include "tests/support/PublicFrames.h"

namespace {

TEST(PublicFrames, EveryVerdictHolds) {
    const auto frames = vantrel::testsupport::load_public_frames();
    ASSERT_EQ(frames.size(), 28u);
    int accepted = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE("line " + std::to_string(f.line) + ": " + f.note);
        // The candidate the reader cuts: first "##" through the first "\r\n".
        const std::size_t start = f.bytes.find("##");
        ASSERT_NE(start, std::string::npos);
        // The search starts behind the "##", and the length passed on includes the CR LF.
        const std::size_t cr = f.bytes.find("\r\n", start + 2);
        const bool ok = cr != std::string::npos && HJ::check_frame(f.bytes.data() + start, cr + 2 - start);
        EXPECT_EQ(ok, f.accept);
        accepted += ok;
    }
    EXPECT_EQ(accepted, 16);
}

TEST(PublicFrames, UnescapeHandlesEveryForm) {
    EXPECT_EQ(vantrel::testsupport::unescape("a\\r\\n\\t\\\\\\x01\\x7Fz"), std::string("a\r\n\t\\\x01\x7Fz"));
    // Unknown or incomplete escapes come back unchanged.
    EXPECT_EQ(vantrel::testsupport::unescape("\\q\\x4"), "\\q\\x4");
}

}  // namespace
