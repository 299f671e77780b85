/*
 * Runs read cycles by hand on the test thread: a cycle drains the fake link until a read returns
 * nothing, then scans the collected bytes for frames. The rows fix where a drain ends and what
 * stays in the receive buffer for the next cycle, with NUL bytes and a long frame among the input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/FrameMaker.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/unit/link/LinkFixture.h"

namespace {

using linktest::Receiver;
using vantrel::testsupport::valid_frame;

const std::string kA = valid_frame("QN=1;ST=32;CN=2011;CP=&&w01018-Rtd=1.5&&");
const std::string kB = valid_frame("QN=2;ST=32;CN=2011;CP=&&w01018-Rtd=2.5&&");
const std::string kPause = "<pause>";  // a read that returns nothing

// The count constructor is needed: a std::string built from a literal that holds just a NUL would
// be empty.
std::string nul() { return std::string(1, '\0'); }

// Whole read cycles (link drain, then scan), driven without the thread.
TEST(ReadCycle, DrainThenScan) {
    const std::string big = vantrel::testsupport::sized_frame(1500, 7);
    const struct {
        const char* name;
        std::vector<std::string> reads;
        int cycles;
        std::vector<std::string> queued;
        std::string pending;
    } rows[] = {
        {"NUL between two frames of one read", {kA + nul() + kB}, 1, {kA, kB}, ""},
        {"NUL first in the read", {nul() + kA}, 1, {kA}, ""},
        {"frame over three pieces of one drain", {kA.substr(0, 5), kA.substr(5, 7), kA.substr(12)}, 1, {kA}, ""},
        {"frame larger than a piece", {big}, 1, {big}, ""},
        {"a pause ends the drain", {kA.substr(0, 10), kPause, kA.substr(10)}, 1, {}, kA.substr(0, 10)},
        // Drains: the first half, the empty read, the second half.
        {"a later drain completes the frame", {kA.substr(0, 10), kPause, kA.substr(10)}, 3, {kA}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Receiver r;
        for (const auto& read : row.reads) {
            if (read == kPause) r.link.PushPause();
            else r.link.Push(read);
        }
        for (int i = 0; i < row.cycles; ++i) vantrel::testsupport::LinkAccess::read_cycle(r.sys);
        EXPECT_EQ(r.queued(), row.queued);
        EXPECT_EQ(vantrel::testsupport::LinkAccess::frame_count(r.sys), row.queued.size());
        // After a pause the ten bytes already read must still be here, or the rest of the frame
        // would have nothing to join.
        EXPECT_EQ(vantrel::testsupport::LinkAccess::recv_buffer(r.sys), row.pending);
    }
}

TEST(ReadCycle, NoLinkReadsNothing) {
    Receiver r;
    // A frame is waiting on the link, so the zero read calls below come from the null m_pComm and
    // not from a lack of input.
    r.link.Push(kA);
    r.data.m_pComm = nullptr;
    vantrel::testsupport::LinkAccess::read_cycle(r.sys);
    EXPECT_EQ(r.link.ReadCalls(), 0u);
    EXPECT_EQ(r.queue_size(), 0u);
    EXPECT_TRUE(vantrel::testsupport::LinkAccess::recv_buffer(r.sys).empty());
}

}  // namespace
