// The host calls by vtable slot, not by name. These tests call through raw
// slot numbers and check that each reaches the operation the host expects,
// on the loaded driver object and on the host-side fakes (whose layout comes
// from the same host headers the driver is built against).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin/PluginKit.h"
#include "tests/support/RecordingRtdb.h"

using namespace plugintest;
using vantrel::standin::ScriptedLink;
using vantrel::testsupport::RecordingRtdb;

namespace {

// The address in slot `slot` of obj's vtable, as a plain function taking
// the object first (the Itanium and ARM C++ ABIs call virtuals so).
template <class Fn>
Fn slot(void* obj, int slot) {
    void** vtable = *static_cast<void***>(obj);
    return reinterpret_cast<Fn>(vtable[slot]);
}

TEST(SlotLayout, DriverObjectOperations) {
    FastSleep fast;
    RecordingRtdb db;
    db.AddInt("N", 99);
    db.AddChannel(0, DT_INT);
    ScriptedLink link;
    IDeviceCtrl* ctrl = plugin().create("Dev1", &db);
    ASSERT_NE(nullptr, ctrl);
    plugin().version(5, ctrl);
    void* obj = ctrl;

    const auto cfg = time_config(7);
    // 5 UpdataCommunication: the link is taken and asked for its type.
    EXPECT_EQ(0, (slot<int (*)(void*, ICommunication*)>(obj, 5))(obj, &link));
    // 0 InitDevice: its time parameter reaches the link on the first collect.
    EXPECT_EQ(0,
              (slot<int (*)(void*, const unsigned char*, int)>(obj, 0))(obj, cfg.data(), static_cast<int>(cfg.size())));
    // 2 CollectDevData: names the device, sets the time-out, no status yet.
    const int codes[1] = {3};
    EXPECT_EQ(kNoStatus, (slot<int (*)(void*, const int*, int)>(obj, 2))(obj, codes, 1));
    EXPECT_EQ(std::vector<int>{7000}, link.Timeouts());
    EXPECT_EQ(1u, db.channel_writes(0).size());
    // 3 DevIOCtrl: the command runs and writes its host variable.
    EXPECT_EQ(0, (slot<int (*)(void*, const char*)>(obj, 3))(obj, "GetQueueSize(N)"));
    EXPECT_EQ(0, db.Get("N").i);
    // 4 WriteChannel: an unknown command to the dispatcher, status 5.
    int v = 1;
    EXPECT_EQ(5, (slot<int (*)(void*, int, DATATYPE, void*)>(obj, 4))(obj, 0, DT_INT, &v));
    EXPECT_EQ(5, ctrl->CollectDevData(codes, 1));
    // 6 ChannelRefChange: names the device on the link.
    const auto names = link.DeviceNames().size();
    EXPECT_EQ(0, (slot<int (*)(void*, const int*, int)>(obj, 6))(obj, codes, 1));
    EXPECT_EQ(names + 1, link.DeviceNames().size());
    // 7 SetChannelAddress: nothing at all.
    EXPECT_EQ(0, (slot<int (*)(void*, int, int)>(obj, 7))(obj, 1, 2));
    EXPECT_EQ(names + 1, link.DeviceNames().size());
    // 1 CleanupDevice: the device data are gone.
    EXPECT_EQ(0, (slot<int (*)(void*)>(obj, 1))(obj));
    EXPECT_EQ(kNoDeviceData, ctrl->CollectDevData(codes, 1));
    // 9 deleting destructor frees the object (leak checkers see the rest).
    (slot<void (*)(void*)>(obj, 9))(obj);
}

TEST(SlotLayout, LinkOperations) {
    ScriptedLink link;
    void* obj = static_cast<ICommunication*>(&link);
    link.SetCommType(2);
    link.Push("xyz");

    const unsigned char bytes[3] = {'a', 'b', 'c'};
    int length = 3;
    EXPECT_NE(0, (slot<int (*)(void*, const unsigned char*, int*, int)>(obj, 10))(obj, bytes, &length, 42));
    EXPECT_EQ(std::vector<std::string>{"abc"}, link.Writes());
    EXPECT_EQ(std::vector<int>{42}, link.WriteTimeParams());

    char buffer[512] = {};
    length = 512;
    EXPECT_EQ(3, (slot<int (*)(void*, char*, int*, int)>(obj, 11))(obj, buffer, &length, 40));
    EXPECT_EQ("xyz", std::string(buffer, 3));

    (slot<int (*)(void*, const char*)>(obj, 15))(obj, "Dev9");
    EXPECT_EQ(std::vector<std::string>{"Dev9"}, link.DeviceNames());
    EXPECT_EQ(2, (slot<int (*)(void*)>(obj, 16))(obj));
    (slot<int (*)(void*, int)>(obj, 18))(obj, 1234);
    EXPECT_EQ(std::vector<int>{1234}, link.Timeouts());
}

// Each of the 15 database slots, called raw, must be counted under its own
// slot and do what its name says.
TEST(SlotLayout, DatabaseOperations) {
    using vantrel::standin::RtdbSlot;
    RecordingRtdb db;
    db.AddInt("i", 7);
    db.AddDouble("d", 2.5);
    db.AddString("s", "abc");
    db.AddChannel(1, DT_DOUBLE);
    void* obj = static_cast<IDevRtdbCtrl*>(&db);

    using TypeByName = int (*)(void*, const char*, DATATYPE&);
    using IntByName = int (*)(void*, const char*, int&);
    using DoubleByName = int (*)(void*, const char*, double&);
    using StringByName = int (*)(void*, const char*, std::string&);
    using SetInt = int (*)(void*, const char*, int);
    using SetDouble = int (*)(void*, const char*, double);
    using TypeByChannel = int (*)(void*, int, DATATYPE&);
    using IntByChannel = int (*)(void*, int, int&);
    using DoubleByChannel = int (*)(void*, int, double&);
    using StringByChannel = int (*)(void*, int, std::string&);
    using SetChInt = int (*)(void*, int, int);
    using SetChDouble = int (*)(void*, int, double);

    struct Case {
        int slot;
        void (*call)(void* obj, RecordingRtdb& db);
    };
    const Case cases[] = {
        {0,
         [](void* o, RecordingRtdb&) {
             DATATYPE t = -2;
             EXPECT_EQ(0, slot<TypeByName>(o, 0)(o, "d", t));
             EXPECT_EQ(DT_DOUBLE, t);
         }},
        {1,
         [](void* o, RecordingRtdb&) {
             int v = 0;
             EXPECT_EQ(0, slot<IntByName>(o, 1)(o, "i", v));
             EXPECT_EQ(7, v);
         }},
        {2,
         [](void* o, RecordingRtdb&) {
             double v = 0;
             EXPECT_EQ(0, slot<DoubleByName>(o, 2)(o, "d", v));
             EXPECT_EQ(2.5, v);
         }},
        {3,
         [](void* o, RecordingRtdb&) {
             std::string v;
             EXPECT_EQ(0, slot<StringByName>(o, 3)(o, "s", v));
             EXPECT_EQ("abc", v);
         }},
        {4,
         [](void* o, RecordingRtdb& d) {
             EXPECT_EQ(0, slot<SetInt>(o, 4)(o, "i", 8));
             EXPECT_EQ(8, d.Get("i").i);
         }},
        {5,
         [](void* o, RecordingRtdb& d) {
             EXPECT_EQ(0, slot<SetDouble>(o, 5)(o, "d", 3.5));
             EXPECT_EQ(3.5, d.Get("d").d);
         }},
        {6,
         [](void* o, RecordingRtdb& d) {
             std::string v = "xyz";
             EXPECT_EQ(0, slot<StringByName>(o, 6)(o, "s", v));
             EXPECT_EQ("xyz", d.Get("s").s);
         }},
        {7,
         [](void* o, RecordingRtdb&) {
             DATATYPE t = 0;
             EXPECT_EQ(0, slot<TypeByChannel>(o, 7)(o, 1, t));
             EXPECT_EQ(DT_DOUBLE, t);
         }},
        {8,
         [](void* o, RecordingRtdb&) {
             int v = -1;
             slot<IntByChannel>(o, 8)(o, 1, v);
         }},
        {9,
         [](void* o, RecordingRtdb&) {
             double v = -1;
             slot<DoubleByChannel>(o, 9)(o, 1, v);
         }},
        {10,
         [](void* o, RecordingRtdb&) {
             std::string v;
             slot<StringByChannel>(o, 10)(o, 1, v);
         }},
        {11,
         [](void* o, RecordingRtdb& d) {
             EXPECT_EQ(0, slot<SetChInt>(o, 11)(o, 1, 4));
             ASSERT_FALSE(d.channel_writes(1).empty());
             EXPECT_EQ(4, d.channel_writes(1).back().i);
         }},
        {12,
         [](void* o, RecordingRtdb& d) {
             EXPECT_EQ(0, slot<SetChDouble>(o, 12)(o, 1, 6.5));
             ASSERT_FALSE(d.channel_writes(1).empty());
             EXPECT_EQ(6.5, d.channel_writes(1).back().d);
         }},
        {13,
         [](void* o, RecordingRtdb& d) {
             std::string v = "17";
             EXPECT_EQ(0, slot<StringByChannel>(o, 13)(o, 1, v));
             ASSERT_FALSE(d.channel_writes(1).empty());
             EXPECT_EQ("17", d.channel_writes(1).back().s);
         }},
        {14,
         [](void* o, RecordingRtdb&) {
             int id = -1;
             slot<IntByChannel>(o, 14)(o, 1, id);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        db.reset_calls();
        c.call(obj, db);
        for (int s = 0; s < vantrel::standin::kSlotCount; ++s)
            EXPECT_EQ(s == c.slot ? 1 : 0, db.calls(static_cast<RtdbSlot>(s))) << "slot " << s;
    }
}

}  // namespace
