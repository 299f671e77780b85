/*
 * Checks how CDevRtdb passes its operations on to the host database. A table pairs each host slot
 * with a call that should reach it, and three tests run the whole table: with a version below one,
 * with a version from one up, and with no host object. A further test checks that names, channels
 * and values arrive intact. RecordingRtdb counts the calls per slot, so a misrouted call shows as
 * well as a wrong result.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/hostbridge/HostContext.h"

namespace {

using vantrel::standin::RtdbSlot;

// The call takes the interface rather than a HostContext, so the same rows also run against a bare
// CDevRtdb.
struct SlotCall {
    RtdbSlot slot;
    std::function<int(IDevRtdbCtrl&)> call;
};

// One call per operation, in slot order.
const SlotCall kSlotCalls[] = {
    {vantrel::standin::kGetTypeByName,
     [](IDevRtdbCtrl& r) {
         DATATYPE t = 0;
         return r.GetValueTypeByName("v", t);
     }},
    {vantrel::standin::kGetIntByName,
     [](IDevRtdbCtrl& r) {
         int v = 0;
         return r.GetValueByName("v", v);
     }},
    {vantrel::standin::kGetDoubleByName,
     [](IDevRtdbCtrl& r) {
         double v = 0;
         return r.GetValueByName("v", v);
     }},
    {vantrel::standin::kGetStringByName,
     [](IDevRtdbCtrl& r) {
         std::string v;
         return r.GetValueByName("v", v);
     }},
    {vantrel::standin::kSetIntByName, [](IDevRtdbCtrl& r) { return r.SetValueByName("v", 1); }},
    {vantrel::standin::kSetDoubleByName, [](IDevRtdbCtrl& r) { return r.SetValueByName("v", 1.0); }},
    {vantrel::standin::kSetStringByName,
     [](IDevRtdbCtrl& r) {
         std::string v = "x";
         return r.SetValueByName("v", v);
     }},
    {vantrel::standin::kGetTypeByChannel,
     [](IDevRtdbCtrl& r) {
         DATATYPE t = 0;
         return r.GetValueTypeByChannel(0, t);
     }},
    {vantrel::standin::kGetIntByChannel,
     [](IDevRtdbCtrl& r) {
         int v = 0;
         return r.GetValueByChannel(0, v);
     }},
    {vantrel::standin::kGetDoubleByChannel,
     [](IDevRtdbCtrl& r) {
         double v = 0;
         return r.GetValueByChannel(0, v);
     }},
    {vantrel::standin::kGetStringByChannel,
     [](IDevRtdbCtrl& r) {
         std::string v;
         return r.GetValueByChannel(0, v);
     }},
    {vantrel::standin::kSetIntByChannel, [](IDevRtdbCtrl& r) { return r.SetValueByChannel(0, 1); }},
    {vantrel::standin::kSetDoubleByChannel, [](IDevRtdbCtrl& r) { return r.SetValueByChannel(0, 1.0); }},
    {vantrel::standin::kSetStringByChannel,
     [](IDevRtdbCtrl& r) {
         std::string v = "x";
         return r.SetValueByChannel(0, v);
     }},
    {vantrel::standin::kGetIdByChannel,
     [](IDevRtdbCtrl& r) {
         int id = 0;
         return r.GetValueIDByChannel(0, id);
     }},
};
// A slot added without a row stops the build. This compares counts alone: two rows for one slot
// would still pass if another slot had none.
static_assert(sizeof(kSlotCalls) / sizeof(kSlotCalls[0]) == vantrel::standin::kSlotCount, "one row per slot");

TEST(DevRtdbTest, BelowVersionOneEveryOperationIsRefusedWithoutCallingTheHost) {
    // The last value is the smallest int, written as a subtraction because 2147483648 does not fit
    // an int literal.
    for (int version : {0, -1, -2147483647 - 1}) {
        for (const SlotCall& row : kSlotCalls) {
            SCOPED_TRACE("version " + std::to_string(version) + ", slot " + std::to_string(row.slot));
            HostContext host;
            // The variable and the channel exist, so the refusal can come from the version alone
            // and not from an unknown name.
            host.db.AddInt("v", 1);
            host.db.AddChannel(0, DT_INT);
            host.rtdb.SetVersion(version);
            EXPECT_EQ(kRtdbRefused, row.call(host.rtdb));
            EXPECT_EQ(0, host.db.total_calls());
        }
    }
}

TEST(DevRtdbTest, FromVersionOneTheHostResultComesBackUnchangedFromTheSameSlot) {
    for (int version : {1, 3, 2147483647}) {
        for (const SlotCall& row : kSlotCalls) {
            SCOPED_TRACE("version " + std::to_string(version) + ", slot " + std::to_string(row.slot));
            HostContext host;
            // No variable or channel is added here: the code set for the slot must come back as it
            // is, whatever the call asked for.
            host.rtdb.SetVersion(version);
            const int code = 1000 + row.slot;  // distinct per slot, so a wrong slot shows
            host.db.fail_slot(row.slot, 1, code);
            EXPECT_EQ(code, row.call(host.rtdb));
            EXPECT_EQ(1, host.db.calls(row.slot));
            // Together with the count above, this proves that the one call went to the expected
            // slot and to no other.
            EXPECT_EQ(1, host.db.total_calls());
        }
    }
}

TEST(DevRtdbTest, ForwardsArgumentsAndValuesBothWays) {
    HostContext host;
    host.db.AddString("name", "before");
    host.db.AddChannel(3, DT_DOUBLE);
    std::string text = "after";
    ASSERT_EQ(0, host.rtdb.SetValueByName("name", text));
    std::string back;
    ASSERT_EQ(0, host.rtdb.GetValueByName("name", back));
    EXPECT_EQ("after", back);
    ASSERT_EQ(0, host.rtdb.SetValueByChannel(3, 2.5));
    // Read from the database itself, not back through rtdb, so that a wrong write cannot be hidden
    // by an equally wrong read.
    EXPECT_DOUBLE_EQ(2.5, host.db.GetChannel(3).d);
    // Starts at a value other than the expected one, so a call that returns 0 without storing a
    // type fails.
    DATATYPE type = -2;
    ASSERT_EQ(0, host.rtdb.GetValueTypeByChannel(3, type));
    EXPECT_EQ(DT_DOUBLE, type);
}

TEST(DevRtdbTest, WithoutAHostObjectNothingIsCalled) {
    CDevRtdb rtdb(nullptr);
    for (const SlotCall& row : kSlotCalls) {
        SCOPED_TRACE(row.slot);
        EXPECT_EQ(kNoDatabase, row.call(rtdb));
    }
}

}  // namespace
