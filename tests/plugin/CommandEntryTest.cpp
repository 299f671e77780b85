// Device commands and channel writes as the host's scripts send them.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/PluginKit.h"
#include "tests/support/RecordingRtdb.h"

using namespace plugintest;
using vantrel::standin::ScriptedLink;
using vantrel::testsupport::RecordingRtdb;

namespace {

// An initialised, linked device whose status was set to 4 by a queue
// command that could not write its output, so that "status unchanged" and
// "status 5" can be told apart.
class CommandEntry : public ::testing::Test {
protected:
    // Each output variable starts with a value the commands under test do not produce, 99 or
    // "old", so a test can tell a written result from an untouched one. The command on the missing
    // name comes last because it leaves the status at 4.
    void SetUp() override {
        db.AddInt("N", 99);
        db.AddString("F", "old");
        db.AddInt("L", 99);
        db.AddString("T", "a=1;");
        db.AddString("S", "");
        db.AddInt("Ok", 99);
        db.AddString("V", "");
        const auto cfg = time_config(3);
        ASSERT_EQ(0, dev->InitDevice(cfg.data(), static_cast<int>(cfg.size())));
        ASSERT_EQ(0, dev->UpdataCommunication(&link));
        ASSERT_EQ(4, dev->DevIOCtrl("GetQueueSize(Missing)"));
        ASSERT_EQ(4, dev.status());
    }

    // Members are destroyed in reverse order, so the device goes first, while the database and the
    // link its receive thread uses still exist. The device also needs the database's address when
    // it is built.
    FastSleep fast;
    RecordingRtdb db;
    ScriptedLink link;
    Device dev{&db};
};

// What the host sees of the dispatcher's grammar and argument counts: the
// operation's result and the status the next collect reports.
TEST_F(CommandEntry, GrammarAndArgumentCounts) {
    // The result is what DevIOCtrl returns at once, the status what a later collect reports; they
    // differ where a text never reached the dispatcher, as with 5 and 4 for "GetQueueSize".
    struct Case {
        const char* command;
        int result;
        int status;
    };
    // The rows share one device and one database, so what one command writes is still there for
    // the next. Two adjacent commas add no argument, while a blank between commas counts as one:
    // "GetData(F,,L)" passes with two and "GetData(F, ,L)" fails with three.
    const Case cases[] = {
        {"GetQueueSize(N)", 0, kNoStatus},
        {"  getqueuesize ( N )", 0, kNoStatus},
        {"GETQUEUESIZE(N)tail", 0, kNoStatus},
        {"GetQueueSize()", 5, 5},
        {"GetQueueSize(N,L)", 5, 5},
        {"GetQueueSize", 5, 4},  // no parentheses: never dispatched
        {"GetQueueSize(N", 5, 4},
        {"GetQueueSize N)", 5, 4},
        {")x(", 5, 5},  // both present: dispatched, unknown
        {"", 5, 4},
        {"GetData(F,L)", 0, kNoStatus},
        {"GetData(F,,L)", 0, kNoStatus},
        {"GetData(F, ,L)", 5, 5},
        {"Get Data(F,L)", 5, 5},
        {"(F,L)", 5, 5},
        {"GetData(F)", 5, 5},
        {"GetData(F,Missing)", 4, 4},
        {"GetValue(T,a,V,Ok)", 0, kNoStatus},
        {"GetValue(T,a,V)", 5, 5},
        {"MakeProtocol(T,S)", 0, kNoStatus},
        {"MakeProtocol(T)", 5, 5},
        {"Send(S,Ok)", 0, kNoStatus},
        {"send(S,Ok,F)", 0, kNoStatus},
        {"Send(S)", 5, 5},
        {"Send(S,Ok,F,V)", 5, 5},
        {"TAVO_WRITE(1=2.500000)", 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Puts the status back to 4 before each row. Without it the row "GetQueueSize" would
        // report the 5 left by "GetQueueSize(N,L)" before it.
        ASSERT_EQ(4, dev->DevIOCtrl("GetQueueSize(Missing)"));
        EXPECT_EQ(c.result, dev->DevIOCtrl(c.command));
        EXPECT_EQ(c.status, dev.status());
    }
}

// Nothing was pushed on the link, so the receive queue is empty: the size goes from 99 to 0, and
// GetData turns "old" into the empty text and the length into -1. Send reports 0 for success, and
// the link gets one framed text with the time parameter 3 from SetUp's configuration.
TEST_F(CommandEntry, CommandsReachTheHostAndTheLink) {
    EXPECT_EQ(0, dev->DevIOCtrl("GetQueueSize(N)"));
    EXPECT_EQ(0, db.Get("N").i);
    EXPECT_EQ(0, dev->DevIOCtrl("GetData(F,L)"));
    EXPECT_EQ(-1, db.Get("L").i);
    EXPECT_EQ("", db.Get("F").s);
    EXPECT_EQ(0, dev->DevIOCtrl("Send(T,Ok)"));
    EXPECT_EQ(0, db.Get("Ok").i);
    ASSERT_EQ(1u, link.Writes().size());
    EXPECT_EQ(frame_around("a=1;"), link.Writes()[0]);
    EXPECT_EQ(std::vector<int>{3}, link.WriteTimeParams());
}

TEST_F(CommandEntry, NullCommandChangesNothing) {
    const auto names = link.DeviceNames().size();
    EXPECT_EQ(kInvalidArgument, dev->DevIOCtrl(nullptr));
    // Compared before status() is called, because a collect names the device on the link as well.
    EXPECT_EQ(names, link.DeviceNames().size());
    EXPECT_EQ(4, dev.status());
}

TEST_F(CommandEntry, NamesTheDeviceOnEveryCommand) {
    const auto before = link.DeviceNames().size();
    dev->DevIOCtrl("GetQueueSize(N)");
    int v = 1;
    dev->WriteChannel(0, DT_INT, &v);
    // One name for the command and one for the channel write.
    ASSERT_EQ(before + 2, link.DeviceNames().size());
    EXPECT_EQ("Dev1", link.DeviceNames().back());
}

// Channel writes become "TAVO_WRITE(...)" texts, which no command accepts;
// an unknown type gives the empty text, which never reaches the dispatcher.
TEST_F(CommandEntry, ChannelWritesEndAsUnknownCommands) {
    int integer = -7;
    double real = 1.5;
    char text[] = "abc";
    char with_parens[] = "GetQueueSize(N)";
    struct Case {
        const char* what;
        int channel;
        DATATYPE type;
        void* value;
        int status;
    };
    // WriteChannel returns 5 for all rows, so the status is what separates them: 5 if the text was
    // dispatched as an unknown command, 4 if the seeded status survived.
    const Case cases[] = {
        {"double", 0, DT_DOUBLE, &real, 5},
        {"int", 4, DT_INT, &integer, 5},
        {"string", 2, DT_STRING, text, 5},
        {"string that looks like a command", 0, DT_STRING, with_parens, 5},
        {"last channel", INT_MAX, DT_INT, &integer, 5},
        {"unknown type", 0, 9, &integer, 4},
        {"type 0", 0, 0, &integer, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(4, dev->DevIOCtrl("GetQueueSize(Missing)"));
        EXPECT_EQ(5, dev->WriteChannel(c.channel, c.type, c.value));
        EXPECT_EQ(c.status, dev.status());
    }
    // The text "GetQueueSize(N)" was sent as a value and did not run as a command, or N would be
    // 0.
    EXPECT_EQ(99, db.Get("N").i);
}

// A negative channel or a null value is refused before the link is touched, so neither the list of
// names nor the status moves.
TEST_F(CommandEntry, ChannelWriteArgumentsAreChecked) {
    int v = 1;
    const auto names = link.DeviceNames().size();
    EXPECT_EQ(kInvalidArgument, dev->WriteChannel(-1, DT_INT, &v));
    EXPECT_EQ(kInvalidArgument, dev->WriteChannel(INT_MIN, DT_INT, &v));
    EXPECT_EQ(kInvalidArgument, dev->WriteChannel(0, DT_INT, nullptr));
    EXPECT_EQ(names, link.DeviceNames().size());
    EXPECT_EQ(4, dev.status());
}

// A missing link does not stop a command: N goes from 99 to 0 and only the returned code tells of
// the link.
TEST(CommandEntryWithoutLink, CommandRunsButReportsNoLink) {
    FastSleep fast;
    RecordingRtdb db;
    db.AddInt("N", 99);
    Device dev(&db);
    const auto cfg = time_config(1);
    ASSERT_EQ(0, dev->InitDevice(cfg.data(), static_cast<int>(cfg.size())));
    EXPECT_EQ(kNoLink, dev->DevIOCtrl("GetQueueSize(N)"));
    EXPECT_EQ(0, db.Get("N").i);
    int v = 1;
    // Counted after the command above, which has itself written an int; the channel write must add
    // none.
    const int sets_before = db.calls(vantrel::standin::kSetIntByName);
    EXPECT_EQ(kNoLink, dev->WriteChannel(0, DT_INT, &v));
    EXPECT_EQ(sets_before, db.calls(vantrel::standin::kSetIntByName));
}

// Without InitDevice a text with parentheses returns 0 even if its command is unknown, as nothing
// is there to run it, while one without them still gives 5. The call counters show that the
// database was not even asked for a type.
TEST(CommandEntryWithoutDevice, CommandBeforeInitDeviceRunsNothing) {
    FastSleep fast;
    RecordingRtdb db;
    db.AddInt("N", 99);
    ScriptedLink link;
    Device dev(&db);
    ASSERT_EQ(0, dev->UpdataCommunication(&link));
    EXPECT_EQ(0, dev->DevIOCtrl("GetQueueSize(N)"));
    EXPECT_EQ(0, dev->DevIOCtrl("Nope(N)"));
    EXPECT_EQ(5, dev->DevIOCtrl("GetQueueSize"));
    int v = 1;
    EXPECT_EQ(0, dev->WriteChannel(0, DT_INT, &v));
    EXPECT_EQ(99, db.Get("N").i);
    EXPECT_EQ(0, db.calls(vantrel::standin::kGetTypeByName));
    EXPECT_EQ(0, db.calls(vantrel::standin::kSetIntByName));
}

}  // namespace
