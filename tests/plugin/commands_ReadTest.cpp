// Received frames taken out of the queue and picked apart by the scripts'
// commands, through the loaded plug-in.
#include "tests/plugin/commands_Fixture.h"

namespace {

using commandstest::RunningDevice;
using plugintest::frame_around;
using plugintest::wait_for;

const char kSegment[] =
    "QN=20240101120000000;ST=32;CN=2011;MN=ABC123;Flag=5;"
    "CP=&&DataTime=20240101120000;w01018-Rtd=12.5,w01018-Flag=N&&";

class ReadCommands : public RunningDevice {
protected:
    // Frames arrive on the link; waits until the receive thread queued n.
    void arrive(const std::vector<std::string>& segments) {
        std::string bytes;
        for (const auto& s : segments) bytes += frame_around(s);
        link.Push(bytes);
        db.AddInt("Count", -1);
        const int n = static_cast<int>(segments.size());
        // n is the length of the whole queue, not the number of frames added, so the queue must be
        // empty before the call. A failed wait leaves only this function; the test body goes on.
        ASSERT_TRUE(wait_for([&] { return command("GetQueueSize(Count)") == 0 && db.Get("Count").i == n; }));
    }
};

TEST_F(ReadCommands, QueueOldestFirst) {
    db.AddString("F", "old");
    db.AddInt("R", 99);
    arrive({"QN=1", "QN=2", "QN=3"});
    const struct {
        std::string frame;
        int remaining;
    } expected[] = {{frame_around("QN=1"), 2}, {frame_around("QN=2"), 1}, {frame_around("QN=3"), 0}, {"", -1}};
    // The fourth round finds the queue empty: the command still returns 0, and an empty frame and
    // -1 replace what F and R held. The last real frame leaves 0, so a script can tell the two
    // apart by R.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.remaining);
        EXPECT_EQ(0, command("GetData(F,R)"));
        EXPECT_EQ(e.frame, db.Get("F").s);
        EXPECT_EQ(e.remaining, db.Get("R").i);
    }
}

TEST_F(ReadCommands, UnwritableOutputsReachTheHostAsFour) {
    db.AddString("F", "old");
    db.AddInt("R", 99);
    arrive({"QN=1", "QN=2"});
    // The cases share one queue, so their order counts: two frames wait, the second case takes
    // QN=1 and the third QN=2.
    const struct {
        const char* command;
        int queue_after;
    } cases[] = {
        {"GetQueueSize(Missing)", 2},
        {"GetData(Missing,R)", 1},  // the frame is taken and lost
        {"GetData(F,Missing)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(4, command(c.command));
        EXPECT_EQ(4, dev.status());
        EXPECT_EQ(0, command("GetQueueSize(Count)"));
        EXPECT_EQ(c.queue_after, db.Get("Count").i);
    }
    // Once the frame could not be written, the second case did not write the remaining count
    // either. In the third case the frame went into F before the count failed.
    EXPECT_EQ(99, db.Get("R").i);
    EXPECT_EQ(frame_around("QN=2"), db.Get("F").s);
}

TEST_F(ReadCommands, GetValueOnAReceivedFrame) {
    db.AddString("Frame", "");
    db.AddInt("R", 0);
    db.AddString("Cp", "");
    db.AddString("V", "");
    db.AddInt("Ok", 99);
    arrive({kSegment});
    ASSERT_EQ(0, command("GetData(Frame,R)"));
    const std::string frame = frame_around(kSegment);
    ASSERT_EQ(frame, db.Get("Frame").s);
    const std::string tail = frame.substr(frame.find("N&&"));  // "N&&" + CRC + CR LF
    // A key matches at its first place, even as the end of a longer name: Rtd finds w01018-Rtd and
    // N finds QN. Case counts, so cp finds nothing. A value runs to the next ; or , but CP gives
    // what lies between its && pairs. In the frame no separator follows w01018-Flag, so its value
    // takes the closing &&, the CRC and the line end along; read from Cp it is N. The CP case must
    // therefore come before the one that reads Cp.
    const struct {
        const char* command;
        const char* out;
        std::string value;
        int found;
    } cases[] = {
        {"GetValue(Frame,CP,Cp,Ok)", "Cp", "DataTime=20240101120000;w01018-Rtd=12.5,w01018-Flag=N", 0},
        {"GetValue(Frame,QN,V,Ok)", "V", "20240101120000000", 0},
        {"GetValue(Frame,ST,V,Ok)", "V", "32", 0},
        {"GetValue(Frame,Flag,V,Ok)", "V", "5", 0},
        {"GetValue(Frame,w01018-Rtd,V,Ok)", "V", "12.5", 0},
        {"GetValue(Frame,w01018-Flag,V,Ok)", "V", tail, 0},
        {"GetValue(Cp,w01018-Flag,V,Ok)", "V", "N", 0},
        {"GetValue(Frame,Rtd,V,Ok)", "V", "12.5", 0},
        {"GetValue(Frame,N,V,Ok)", "V", "20240101120000000", 0},
        {"GetValue(Frame,cp,V,Ok)", "V", "", -1},
        {"GetValue(Frame,XY,V,Ok)", "V", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        db.AddInt("Ok", 99);
        EXPECT_EQ(0, command(c.command));
        EXPECT_EQ(c.value, db.Get(c.out).s);
        EXPECT_EQ(c.found, db.Get("Ok").i);
    }
}

}  // namespace
