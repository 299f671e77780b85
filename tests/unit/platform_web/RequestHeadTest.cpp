#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/platform/web/RequestHead.h"

namespace {

using vantrel::platform::HeadLimits;
using vantrel::platform::RequestHead;
using State = RequestHead::State;

HeadLimits small_limits() {
    HeadLimits limits;
    limits.line = 64;
    limits.head = 256;
    limits.body = 100;
    return limits;
}

// Lines of `size` bytes with their CR (the bound counts them so).
std::string request_line(std::size_t size) { return "GET /" + std::string(size - 15, 'a') + " HTTP/1.1\r\n"; }
std::string header_line(std::size_t size) { return "X-Pad: " + std::string(size - 8, 'a') + "\r\n"; }

struct HeadCase {
    const char* name;
    std::string bytes;
    State state;
    int status;             // when refused
    std::size_t head_size;  // when done
    std::size_t body_size;  // when done
};

// Each bound, at it and one past it, and the headers that decide a body.
TEST(RequestHead, BoundsTable) {
    const std::string get = "GET / HTTP/1.1\r\n";
    const std::vector<HeadCase> cases = {
        {"plain request", get + "Host: h\r\n\r\n", State::Done, 0, 27, 0},
        {"bare line ends", "GET / HTTP/1.1\nHost: h\n\n", State::Done, 0, 24, 0},
        {"head not ended", get + "Host: h\r\n", State::More, 0, 0, 0},
        {"request line at its bound", request_line(64) + "\r\n", State::Done, 0, 67, 0},
        {"request line past its bound", request_line(65) + "\r\n", State::Refused, 414, 0, 0},
        {"request line past its bound, never ended", "GET /" + std::string(100, 'a'), State::Refused, 414, 0, 0},
        {"header line at its bound", get + header_line(64) + "\r\n", State::Done, 0, 16 + 65 + 2, 0},
        {"header line past its bound", get + header_line(65) + "\r\n", State::Refused, 431, 0, 0},
        {"header line past its bound, never ended", get + "X-Pad: " + std::string(100, 'a'), State::Refused, 431, 0, 0},
        {"head past its bound in short lines",
         get + header_line(60) + header_line(60) + header_line(60) + header_line(60), State::Refused, 431, 0, 0},
        {"empty request line", "\r\nGET / HTTP/1.1\r\n\r\n", State::Refused, 400, 0, 0},
        {"header without a colon", get + "Host h\r\n\r\n", State::Refused, 400, 0, 0},
        {"body at its bound", get + "Content-Length: 100\r\n\r\n", State::Done, 0, 16 + 21 + 2, 100},
        {"body past its bound", get + "content-length: 101\r\n\r\n", State::Refused, 413, 0, 0},
        {"huge length", get + "Content-Length: 99999999999999999999999\r\n\r\n", State::Refused, 400, 0, 0},
        {"length not a number", get + "Content-Length: 1e3\r\n\r\n", State::Refused, 400, 0, 0},
        {"negative length", get + "Content-Length: -1\r\n\r\n", State::Refused, 400, 0, 0},
        {"two lengths that agree", get + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n", State::Done, 0, 56, 5},
        {"two lengths that differ", get + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", State::Refused, 400, 0, 0},
        {"chunked body", get + "Transfer-Encoding: chunked\r\n\r\n", State::Refused, 411, 0, 0},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        RequestHead head(small_limits());
        EXPECT_EQ(head.scan(c.bytes), c.state);
        if (c.state == State::Refused) {
            EXPECT_EQ(head.status(), c.status);
        }
        if (c.state == State::Done) {
            EXPECT_EQ(head.head_size(), c.head_size);
            EXPECT_EQ(head.body_size(), c.body_size);
        }
    }
}

// An endless line is refused once it passes its bound, however it arrives:
// the scan does not wait for a line end.
TEST(RequestHead, RefusesALineWhileItGrows) {
    RequestHead head(small_limits());
    std::string bytes = "GET / HTTP/1.1\r\nX-Endless: ";
    ASSERT_EQ(head.scan(bytes), State::More);
    std::size_t fed = 0;
    while (head.scan(bytes) == State::More && fed < 1000) {
        bytes += 'a';
        ++fed;
    }
    EXPECT_EQ(head.state(), State::Refused);
    EXPECT_EQ(head.status(), 431);
    EXPECT_LE(bytes.size(), 16u + 64u + 1u);
}

// Bytes fed one at a time reach the same verdict as all at once, and the
// body that follows the head is not scanned as header lines.
TEST(RequestHead, ScansInPieces) {
    const std::string bytes = "POST /api/decode HTTP/1.1\r\nContent-Length: 12\r\n\r\nno: header\r\n";
    RequestHead whole(small_limits());
    ASSERT_EQ(whole.scan(bytes), State::Done);
    RequestHead pieces(small_limits());
    std::string arrived;
    for (const char c : bytes) {
        arrived += c;
        pieces.scan(arrived);
    }
    EXPECT_EQ(pieces.state(), State::Done);
    EXPECT_EQ(pieces.head_size(), whole.head_size());
    EXPECT_EQ(pieces.body_size(), 12u);
    EXPECT_EQ(bytes.size(), pieces.head_size() + pieces.body_size());
}

// A Range header the view does not serve is left out of what the library
// sees; one it serves stays.
TEST(RequestHead, DropsRangesNotServed) {
    const std::string get = "GET /chart.js HTTP/1.1\r\nHost: h\r\n";
    struct Case {
        std::string range;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{{"bytes=0-99", true}, {"bytes=0-0,1-1,2-2", false}, {"lines=1-2", false}}) {
        SCOPED_TRACE(c.range);
        const std::string bytes = get + "Range: " + c.range + "\r\nAccept: */*\r\n\r\n";
        RequestHead head(HeadLimits{});
        ASSERT_EQ(head.scan(bytes), State::Done);
        const std::string seen = vantrel::platform::without_dropped(bytes, head);
        EXPECT_EQ(seen.find("Range:") != std::string::npos, c.kept);
        EXPECT_NE(seen.find("Accept: */*\r\n\r\n"), std::string::npos);
        EXPECT_EQ(seen.compare(0, get.size(), get), 0);
    }
}

}  // namespace
