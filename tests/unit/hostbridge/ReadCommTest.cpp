/*
 * Checks mfReadCommUseSleep, which gathers what a link has to offer into one byte array. It reads
 * pieces of up to 512 bytes until a read brings nothing or the link reports nothing left, and it
 * returns the total. RecordingLink plays a script and notes the arguments of each read, while
 * ScriptedLink plays a peer that never pauses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostbridge/DevServer.h"
#include "standin/scriptedlink/ScriptedLink.h"

namespace {

// A link that answers each read from a script of (bytes returned, length
// left) and records what every call was given.
class RecordingLink final : public ICommunication {
public:
    // One answer to a read: the return value, the length written back to the caller, and the byte
    // that fills the piece. The two numbers are separate so that they can contradict each other.
    struct Step {
        int returned;
        int length_left;
        char fill;
    };
    std::vector<Step> script;
    std::vector<int> lengths_given, waits_given;
    std::vector<bool> zeroed;
    std::size_t next = 0;

    int ReadData(char* buffer, int* length, int wait) override {
        // The length works both ways: the buffer's size on entry, what is left on return. It must
        // be noted before it is overwritten below.
        lengths_given.push_back(*length);
        waits_given.push_back(wait);
        zeroed.push_back(std::all_of(buffer, buffer + *length, [](char c) { return c == 0; }));
        // Past the end of the script the link answers with nothing, so a loop that reads too often
        // ends and shows up in the read count.
        const Step s = next < script.size() ? script[next++] : Step{0, 0, 0};
        // The clamp keeps the fill inside the buffer when a step claims 4000 bytes or -1.
        std::memset(buffer, s.fill, static_cast<std::size_t>(std::clamp(s.returned, 0, *length)));
        *length = s.length_left;
        return s.returned;
    }
    int WriteData(const unsigned char*, int*, int) override { return 0; }
    int SetDeviceName(const char*) override { return 0; }
    int GetCommType() override { return 1; }
    int SetTimeout(int) override { return 0; }
    virtual ~RecordingLink() = default;
};

TEST(ReadCommUseSleep, NoLinkLeavesOutAlone) {
    TAVO_DATA data;
    CByteArray out;
    out.SetSize(3);
    EXPECT_EQ(CDevServer::mfReadCommUseSleep(data, out, 40), -1);
    // Without a link the old content stays, unlike a read that brings nothing, which empties the
    // array.
    EXPECT_EQ(out.GetSize(), 3);
}

TEST(ReadCommUseSleep, DrainsUntilTheLinkPauses) {
    // A pause costs one more read: 512 + 7 bytes take three reads, the last one empty. A length
    // left of 0 saves it: 512 + 100 bytes take two, and the third step is never asked for. An
    // error on the first read gives 0, not a negative result.
    const struct {
        const char* name;
        std::vector<RecordingLink::Step> script;
        int result;
        std::size_t reads;
    } rows[] = {
        {"nothing", {{0, 0, 'a'}}, 0, 1},
        {"error", {{-1, 512, 'a'}}, 0, 1},
        {"one piece, no more", {{5, 0, 'a'}}, 5, 1},
        {"two pieces then a pause", {{512, 512, 'a'}, {7, 512, 'b'}, {0, 0, 0}}, 519, 3},
        {"last piece says none left", {{512, 512, 'a'}, {100, 0, 'b'}, {9, 0, 'c'}}, 612, 2},
        {"negative length left ends", {{4, -1, 'a'}, {9, 0, 'b'}}, 4, 1},
        {"a link claiming more than the piece", {{4000, 0, 'a'}}, 512, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingLink link;
        link.script = row.script;
        TAVO_DATA data;
        data.m_pComm = &link;
        CByteArray out;
        out.SetSize(10);  // emptied first
        EXPECT_EQ(CDevServer::mfReadCommUseSleep(data, out, 40), row.result);
        EXPECT_EQ(out.GetSize(), row.result);
        EXPECT_EQ(link.lengths_given.size(), row.reads);
        for (std::size_t i = 0; i < link.lengths_given.size(); ++i) {
            EXPECT_EQ(link.lengths_given[i], 512);
            EXPECT_EQ(link.waits_given[i], 40);
            EXPECT_TRUE(link.zeroed[i]) << "read " << i;
        }
        // The bytes arrive in order, piece after piece.
        int at = 0;
        for (const auto& s : row.script) {
            const int n = std::min(std::max(s.returned, 0), 512);
            for (int k = 0; k < n && at < out.GetSize(); ++k, ++at) ASSERT_EQ(out.GetData()[at], s.fill) << at;
            // The same stop rule as in the code under test, so steps after the end are not
            // expected in the output.
            if (s.returned <= 0 || s.length_left <= 0) break;
        }
        EXPECT_EQ(at, row.result);
    }
}

TEST(ReadCommUseSleep, EndlessPeerIsCutAtABound) {
    vantrel::standin::ScriptedLink link;
    link.SetEndless(std::string(512, 'x'));
    TAVO_DATA data;
    data.m_pComm = &link;
    CByteArray out;
    const int n = CDevServer::mfReadCommUseSleep(data, out, 40);
    // The bound is 64 reads of 512 bytes, 32768 in all; without it a peer that never pauses would
    // hold the caller for ever.
    EXPECT_EQ(n, 64 * 512);
    EXPECT_EQ(link.ReadCalls(), 64u);
}

}  // namespace
