// Creation, version handshake, configuration, link hand-over, collection
// and cleanup, driven only through the exports and IDeviceCtrl.
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/PluginKit.h"
#include "tests/support/RecordingRtdb.h"

using namespace plugintest;
using vantrel::standin::ScriptedLink;
using vantrel::testsupport::RecordingRtdb;

namespace {

// A failed ASSERT leaves only this helper, not the test that called it, so the test goes on with a
// device that was not set up.
void init(Device& dev, const std::vector<unsigned char>& cfg) {
    ASSERT_EQ(0, dev->InitDevice(cfg.data(), static_cast<int>(cfg.size())));
}

// The version call answers 1 for a null control and 3 for a real one, even when the host announces
// 0. Destroying null is an error code, not a crash.
TEST(Exports, VersionHandshake) {
    RecordingRtdb db;
    IDeviceCtrl* ctrl = plugin().create("Dev1", &db);
    ASSERT_NE(nullptr, ctrl);
    EXPECT_EQ(1, plugin().version(5, nullptr));
    EXPECT_EQ(3, plugin().version(5, ctrl));
    EXPECT_EQ(3, plugin().version(0, ctrl));
    EXPECT_EQ(0, plugin().destroy(ctrl));
    EXPECT_EQ(1, plugin().destroy(nullptr));
}

// A host version below 1 shuts the database off for the whole driver: no
// collect-code-3 delivery and no frame count on channel 0. Until the host
// announces one, the driver speaks version 1.
TEST(Exports, HostVersionGatesEveryDatabaseCall) {
    // An empty version stands for a host that skips the handshake.
    struct Case {
        std::optional<int> version;
        bool reaches_database;
    };
    for (const Case& c : {Case{0, false}, Case{-1, false}, Case{1, true}, Case{5, true}, Case{std::nullopt, true}}) {
        SCOPED_TRACE(c.version ? std::to_string(*c.version) : "no handshake");
        RecordingRtdb db;
        db.AddChannel(0, DT_INT);
        db.AddChannel(1, DT_INT);
        ScriptedLink link;
        {
            // The inner scope destroys the device before the database is examined, so no thread of
            // the driver can still be writing to it.
            Device dev(&db, c.version);
            init(dev, time_config(1));
            ASSERT_EQ(0, dev->UpdataCommunication(&link));
            link.Push(frame_around("ST=32;CN=2011;CP=&&&&"));
            // Code 0 keeps the collect away from channel 0, where the frame count goes, and code 3
            // asks for a delivery on channel 1. Each of the two paths so has a channel of its own.
            const int codes[2] = {0, 3};
            dev->CollectDevData(codes, 2);
            // Drained only means that the bytes were handed out; the CleanupDevice below makes
            // sure they were scanned too.
            ASSERT_TRUE(link.WaitDrained(10000));
            // Joins the receive thread after it scanned what it read.
            EXPECT_EQ(0, dev->CleanupDevice());
        }
        if (c.reaches_database) {
            // One frame gives a single count of 1 on channel 0, and the collect a single 0 on
            // channel 1.
            ASSERT_EQ(1u, db.channel_writes(0).size());
            EXPECT_EQ(1, db.channel_writes(0)[0].i);
            ASSERT_EQ(1u, db.channel_writes(1).size());
            EXPECT_EQ(0, db.channel_writes(1)[0].i);
        } else {
            // Stricter than looking at the writes alone: a type query would be counted here as
            // well.
            EXPECT_EQ(0, db.total_calls());
            EXPECT_TRUE(db.channel_writes(0).empty());
            EXPECT_TRUE(db.channel_writes(1).empty());
        }
    }
}

TEST(InitDevice, RejectsMissingConfigurationAndBuildsNothing) {
    const unsigned char bytes[4] = {1, 0, 0, 0};
    struct Case {
        const unsigned char* data;
        int length;
    };
    // Covers null data with a usable length, real data with lengths 0 and -1, and both wrong
    // together.
    for (const Case& c : {Case{nullptr, 10}, Case{bytes, 0}, Case{bytes, -1}, Case{nullptr, 0}}) {
        SCOPED_TRACE(c.length);
        RecordingRtdb db;
        ScriptedLink link;
        Device dev(&db);
        EXPECT_EQ(kInvalidArgument, dev->InitDevice(c.data, c.length));
        // With a link in place, the missing device data is what the collect has to report.
        dev->UpdataCommunication(&link);
        EXPECT_EQ(kNoDeviceData, dev.status());
    }
}

// The first configuration wins: the time-out list holds 7000 alone, from 7 s, and no 9000 from the
// second call. The frame received in between must still be in the queue afterwards.
TEST(InitDevice, SecondCallKeepsParametersAndLinkObject) {
    RecordingRtdb db;
    db.AddChannel(0, DT_INT);
    // Starts at -1 so that the final 1 can only come from the command.
    db.AddInt("N", -1);
    ScriptedLink link;
    Device dev(&db);
    init(dev, time_config(7));
    ASSERT_EQ(0, dev->UpdataCommunication(&link));
    link.Push(frame_around("abc"));
    dev.status();  // releases the receive thread
    // The receive thread works on its own, so the test waits for its frame count before it calls
    // InitDevice again.
    ASSERT_TRUE(wait_for([&] { return db.GetChannel(0).i == 1; }));

    init(dev, time_config(9));
    EXPECT_EQ(kNoStatus, dev.status());
    EXPECT_EQ(std::vector<int>{7000}, link.Timeouts());
    // The queued frame is still there: the same link object.
    EXPECT_EQ(0, dev->DevIOCtrl("GetQueueSize(N)"));
    EXPECT_EQ(1, db.Get("N").i);
}

// The time parameter becomes the link's time-out, once, on the first collect.
TEST(CollectDevData, FirstCollectSetsTimeoutFromTimeParameter) {
    // The expected time-out is in milliseconds, the parameter in seconds.
    struct Case {
        const char* what;
        std::vector<unsigned char> config;
        int timeout;
    };
    // 2147484 s would be 2147484000 ms, just above INT_MAX at 2147483647, so it is held there;
    // 2147483 s would still fit. A configuration without a readable parameter gives 0, not the 5 s
    // that a negative value gives.
    const Case cases[] = {
        {"7 s", time_config(7), 7000},
        {"zero", time_config(0), 0},
        {"-1 counts as 5", time_config(-1), 5000},
        {"INT_MIN counts as 5", time_config(INT_MIN), 5000},
        {"version 20000 is read", config({5, 9}, 20000), 5000},
        {"version 20001 reads nothing", config({5, 9}, 20001), 0},
        {"no parameters", config({}), 0},
        {"huge saturates", time_config(2147484), INT_MAX},
        {"INT_MAX saturates", time_config(INT_MAX), INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRtdb db;
        ScriptedLink link;
        Device dev(&db);
        init(dev, c.config);
        ASSERT_EQ(0, dev->UpdataCommunication(&link));
        // Two collects on purpose: the time-out may appear once in the link's log, the device name
        // once for each collect.
        EXPECT_EQ(kNoStatus, dev.status());
        EXPECT_EQ(kNoStatus, dev.status());
        EXPECT_EQ(std::vector<int>{c.timeout}, link.Timeouts());
        EXPECT_EQ((std::vector<std::string>{"Dev1", "Dev1"}), link.DeviceNames());
    }
}

// Types 0 and 3 are answered with kInvalidArgument, yet the link is stored all the same: the
// collect afterwards succeeds and sets 2000 ms on it. The return code alone does not say whether a
// link is in use.
TEST(UpdataCommunication, AnyStoredLinkIsUsedWhateverItsType) {
    struct Case {
        int comm_type;
        int result;
    };
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{3, kInvalidArgument}, Case{0, kInvalidArgument}}) {
        SCOPED_TRACE(c.comm_type);
        RecordingRtdb db;
        ScriptedLink link;
        link.SetCommType(c.comm_type);
        Device dev(&db);
        init(dev, time_config(2));
        EXPECT_EQ(c.result, dev->UpdataCommunication(&link));
        EXPECT_EQ(kNoStatus, dev.status());
        EXPECT_EQ(std::vector<int>{2000}, link.Timeouts());
    }
}

// The refused null leaves the earlier link in place, which the 1000 ms set on it by the next
// collect shows.
TEST(UpdataCommunication, NullKeepsThePreviousLink) {
    RecordingRtdb db;
    ScriptedLink link;
    Device dev(&db);
    init(dev, time_config(1));
    ASSERT_EQ(0, dev->UpdataCommunication(&link));
    EXPECT_EQ(kInvalidArgument, dev->UpdataCommunication(nullptr));
    EXPECT_EQ(kNoStatus, dev.status());
    EXPECT_EQ(std::vector<int>{1000}, link.Timeouts());
}

// A count of 0 or a null array returns 0 before the device is named, the time-out is set or the
// receive thread is released.
TEST(CollectDevData, NothingToCollectDoesNotTouchTheLink) {
    RecordingRtdb db;
    ScriptedLink link;
    Device dev(&db);
    init(dev, time_config(1));
    ASSERT_EQ(0, dev->UpdataCommunication(&link));
    const int codes[4] = {3, 3, 3, 3};
    EXPECT_EQ(0, dev->CollectDevData(codes, 0));
    EXPECT_EQ(0, dev->CollectDevData(nullptr, 4));
    // Ends the receive thread first, so the read counter checked below can no longer change.
    EXPECT_EQ(0, dev->CleanupDevice());
    EXPECT_TRUE(link.DeviceNames().empty());
    EXPECT_TRUE(link.Timeouts().empty());
    EXPECT_EQ(0u, link.ReadCalls());
}

// Each block takes away one piece and expects the code for it. The blocks have a device of their
// own but share the database and the link, which are declared outside and so outlive each device.
TEST(CollectDevData, MissingPiecesGiveTheirCodes) {
    RecordingRtdb db;
    ScriptedLink link;
    {
        SCOPED_TRACE("no link");
        // Declared before the device: it must outlive the receive thread.
        ScriptedLink later;
        Device dev(&db);
        init(dev, time_config(1));
        EXPECT_EQ(kNoLink, dev.status());
        // That collect released nothing: the first one with a link still
        // sets the time-out and starts the receive thread.
        ASSERT_EQ(0, dev->UpdataCommunication(&later));
        EXPECT_EQ(kNoStatus, dev.status());
        EXPECT_EQ(std::vector<int>{1000}, later.Timeouts());
    }
    {
        SCOPED_TRACE("no InitDevice");
        Device dev(&db);
        ASSERT_EQ(0, dev->UpdataCommunication(&link));
        EXPECT_EQ(kNoDeviceData, dev.status());
    }
    {
        SCOPED_TRACE("after CleanupDevice");
        Device dev(&db);
        init(dev, time_config(1));
        ASSERT_EQ(0, dev->UpdataCommunication(&link));
        EXPECT_EQ(kNoStatus, dev.status());
        // Cleanup drops what InitDevice built, so the next collect answers as if InitDevice had
        // not been called.
        EXPECT_EQ(0, dev->CleanupDevice());
        EXPECT_EQ(kNoDeviceData, dev.status());
    }
    {
        SCOPED_TRACE("no host database");
        // The link and the configuration are both present here, so the code can only be about the
        // database; ChannelRefChange checks for it as well.
        Device dev(nullptr);
        init(dev, time_config(1));
        ASSERT_EQ(0, dev->UpdataCommunication(&link));
        EXPECT_EQ(kNoDatabaseInterface, dev.status());
        const int refs[2] = {0, 0};
        EXPECT_EQ(kNoDatabaseInterface, dev->ChannelRefChange(refs, 2));
    }
}

// The status is kept, not consumed: 5 is reported twice in a row, then replaced by 4, and a
// command that succeeds clears it.
TEST(CollectDevData, StatusFollowsTheLastCommand) {
    FastSleep fast;
    RecordingRtdb db;
    db.AddInt("N", 0);
    ScriptedLink link;
    Device dev(&db);
    init(dev, time_config(1));
    ASSERT_EQ(0, dev->UpdataCommunication(&link));
    EXPECT_EQ(kNoStatus, dev.status());
    EXPECT_EQ(5, dev->DevIOCtrl("Nope(N)"));
    EXPECT_EQ(5, dev.status());
    EXPECT_EQ(5, dev.status());
    EXPECT_EQ(4, dev->DevIOCtrl("GetQueueSize(Missing)"));
    EXPECT_EQ(4, dev.status());
    EXPECT_EQ(0, dev->DevIOCtrl("GetQueueSize(N)"));
    EXPECT_EQ(kNoStatus, dev.status());
}

// Channels with collect code 3 get their (zero) value by type; others are
// left alone, and so are channels the database cannot type.
TEST(CollectDevData, DeliversCodeThreeChannelsByType) {
    RecordingRtdb db;
    db.AddChannel(0, DT_INT);
    db.AddChannel(1, DT_INT);
    db.AddChannel(2, DT_STRING);
    db.AddChannel(3, DT_DOUBLE);
    db.AddChannel(4, 9);
    db.AddChannel(5, DT_INT);
    ScriptedLink link;
    Device dev(&db);
    init(dev, time_config(1));
    ASSERT_EQ(0, dev->UpdataCommunication(&link));

    // The index in the array is the channel number, so this asks for channels 0 and 2 and skips 1.
    // No frame is pushed in this test, so a write on channel 0 can only come from the collect.
    const int codes[3] = {3, 0, 3};
    EXPECT_EQ(kNoStatus, dev->CollectDevData(codes, 3));
    ASSERT_EQ(1u, db.channel_writes(0).size());
    EXPECT_EQ(DT_INT, db.channel_writes(0)[0].type);
    EXPECT_EQ(0, db.channel_writes(0)[0].i);
    EXPECT_TRUE(db.channel_writes(1).empty());
    ASSERT_EQ(1u, db.channel_writes(2).size());
    EXPECT_EQ(DT_STRING, db.channel_writes(2)[0].type);
    EXPECT_EQ("", db.channel_writes(2)[0].s);

    // Channels 0 to 2 now have code 0, which leaves the three new channels as the only ones asked
    // for.
    const int more[6] = {0, 0, 0, 3, 3, 3};
    db.fail_slot(vantrel::standin::kGetTypeByChannel, 3, -1);  // channels 3, 4, 5 in turn
    // All three type queries fail, so nothing is delivered, yet the collect itself still reports
    // no error.
    EXPECT_EQ(kNoStatus, dev->CollectDevData(more, 6));
    EXPECT_TRUE(db.channel_writes(3).empty());
    // The planned failures are used up by now. Channel 3 gets its double and channel 5 its int,
    // while channel 4, whose type code 9 is none of the known ones, is passed over.
    EXPECT_EQ(kNoStatus, dev->CollectDevData(more, 6));
    ASSERT_EQ(1u, db.channel_writes(3).size());
    EXPECT_EQ(DT_DOUBLE, db.channel_writes(3)[0].type);
    EXPECT_EQ(0.0, db.channel_writes(3)[0].d);
    EXPECT_TRUE(db.channel_writes(4).empty());
    ASSERT_EQ(1u, db.channel_writes(5).size());
}

// A negative count copies no codes: the codes of an earlier collect stay.
TEST(CollectDevData, NegativeCountKeepsEarlierCodes) {
    RecordingRtdb db;
    db.AddChannel(0, DT_INT);
    ScriptedLink link;
    {
        SCOPED_TRACE("first call");
        Device dev(&db);
        init(dev, time_config(1));
        ASSERT_EQ(0, dev->UpdataCommunication(&link));
        const int codes[1] = {3};
        // The array holds a 3, but with a count of -1 it is not copied, and a new device has no
        // codes to fall back on.
        EXPECT_EQ(kNoStatus, dev->CollectDevData(codes, -1));
        EXPECT_TRUE(db.channel_writes(0).empty());
    }
    {
        SCOPED_TRACE("after a sized collect");
        Device dev(&db);
        init(dev, time_config(1));
        ASSERT_EQ(0, dev->UpdataCommunication(&link));
        const int codes[1] = {3};
        EXPECT_EQ(kNoStatus, dev->CollectDevData(codes, 1));
        EXPECT_EQ(kNoStatus, dev->CollectDevData(codes, -5));
        // One write from the collect with count 1 and one from the collect with count -5, which
        // reuses the stored code. The sum is right only because the first block wrote nothing to
        // this shared database.
        EXPECT_EQ(2u, db.channel_writes(0).size());
    }
}

// Bad arguments are refused even before there is a link. With good ones the call succeeds either
// way and names the device only if a link is there; InitDevice is not needed for it.
TEST(ChannelRefChange, ChecksArgumentsAndNamesTheDevice) {
    RecordingRtdb db;
    ScriptedLink link;
    Device dev(&db, 5, "Stack-2");
    const int refs[4] = {1, 2, 3, 4};
    EXPECT_EQ(kInvalidArgument, dev->ChannelRefChange(refs, 0));
    EXPECT_EQ(kInvalidArgument, dev->ChannelRefChange(nullptr, 4));
    EXPECT_EQ(0, dev->ChannelRefChange(refs, 4));  // no link: no name either
    ASSERT_EQ(0, dev->UpdataCommunication(&link));
    EXPECT_EQ(0, dev->ChannelRefChange(refs, 4));
    EXPECT_EQ(std::vector<std::string>{"Stack-2"}, link.DeviceNames());
    // SetChannelAddress succeeds without naming the device, so the list still has its single
    // entry.
    EXPECT_EQ(0, dev->SetChannelAddress(1, 2));
    EXPECT_EQ(std::vector<std::string>{"Stack-2"}, link.DeviceNames());
}

// The first collect is what lets the receive thread read. Cleaning up before it must end the
// waiting thread without a single read, although a frame lies ready, and a repeated cleanup
// returns 0 again.
TEST(CleanupDevice, BeforeAnyCollectEndsTheThreadWithoutReading) {
    RecordingRtdb db;
    ScriptedLink link;
    Device dev(&db);
    EXPECT_EQ(0, dev->CleanupDevice());  // nothing built yet
    init(dev, time_config(1));
    ASSERT_EQ(0, dev->UpdataCommunication(&link));
    link.Push(frame_around("abc"));
    EXPECT_EQ(0, dev->CleanupDevice());
    EXPECT_EQ(0, dev->CleanupDevice());
    EXPECT_EQ(0u, link.ReadCalls());
    EXPECT_TRUE(link.Timeouts().empty());
}

// The link is handed over once, and the second InitDevice finds it again without another
// UpdataCommunication. Status, queue and frame count, in contrast, start afresh.
TEST(CleanupDevice, InitDeviceAfterwardsBuildsEverythingAnew) {
    FastSleep fast;
    RecordingRtdb db;
    db.AddChannel(0, DT_INT);
    db.AddInt("N", -1);
    ScriptedLink link;
    Device dev(&db);
    init(dev, time_config(7));
    ASSERT_EQ(0, dev->UpdataCommunication(&link));
    link.Push(frame_around("abc"));
    dev.status();
    ASSERT_TRUE(wait_for([&] { return db.GetChannel(0).i == 1; }));
    // Leaves a status of 5 behind, which must be gone after the new InitDevice.
    EXPECT_EQ(5, dev->DevIOCtrl("Nope()"));
    EXPECT_EQ(0, dev->CleanupDevice());

    init(dev, time_config(9));
    EXPECT_EQ(kNoStatus, dev.status());  // a fresh link object: no status
    // The new configuration counts this time: 9 s is set as 9000 after the 7000 of the first
    // round.
    EXPECT_EQ((std::vector<int>{7000, 9000}), link.Timeouts());
    EXPECT_EQ(0, dev->DevIOCtrl("GetQueueSize(N)"));
    // The first frame was never taken from the old queue, so 0 shows that the queue was replaced.
    EXPECT_EQ(0, db.Get("N").i);
    // The new receive thread reads and counts from 1 again.
    link.Push(frame_around("abc"));
    // Waits for the number of writes and not for the value: the channel still holds 1 from the
    // first round, so a test for 1 would pass before the new thread had read anything.
    ASSERT_TRUE(wait_for([&] { return db.channel_writes(0).size() == 2; }));
    EXPECT_EQ(1, db.channel_writes(0)[1].i);
}

// A host that destroys a running device without CleanupDevice must not
// leave a thread on freed memory (sanitizer runs check the rest).
TEST(DestroyDeviceCtrl, StopsARunningDevice) {
    RecordingRtdb db;
    db.AddChannel(0, DT_INT);
    ScriptedLink link;
    // Uses the bare control pointer, so that the test itself decides when to destroy it and can
    // leave out CleanupDevice.
    IDeviceCtrl* ctrl = plugin().create("Dev1", &db);
    ASSERT_NE(nullptr, ctrl);
    const auto cfg = time_config(1);
    ASSERT_EQ(0, ctrl->InitDevice(cfg.data(), static_cast<int>(cfg.size())));
    ASSERT_EQ(0, ctrl->UpdataCommunication(&link));
    // Code 0 makes the collect deliver nothing, so the 1 awaited on channel 0 is the frame count.
    const int codes[1] = {0};
    ctrl->CollectDevData(codes, 1);
    link.Push(frame_around("abc"));
    // Proves that the receive thread is up and reading at the moment of the destroy call; the link
    // and the database live until the test ends, after the thread has stopped.
    ASSERT_TRUE(wait_for([&] { return db.GetChannel(0).i == 1; }));
    EXPECT_EQ(0, plugin().destroy(ctrl));
}

}  // namespace
