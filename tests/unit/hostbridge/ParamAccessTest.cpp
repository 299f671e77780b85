/*
 * Checks the three static accessors that read and write host variables by name through a TAVO_DATA
 * record. A call goes from the accessor to the record's CDevRtdb and from there to the in-memory
 * database. The tests cover the checks made before the host is reached, typed reads and writes,
 * and how result codes from the two lower layers come back to the caller.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/hostbridge/HostContext.h"

namespace {

struct AccessCase {
    const char* what;
    bool with_database;
    std::function<int(TAVO_DATA&)> call;
    int expected;
};

TEST(ParamAccessTest, ArgumentAndDatabaseChecksComeBeforeTheHost) {
    // Static, so that the lambdas below can use them without a capture. The rows share them, which
    // works because every row is refused before a value is stored.
    static int int_value = 0;
    static CString text_value;
    // The row with both an empty name and no database expects kInvalidArgument, which fixes the
    // order: arguments are checked first, the database second. Types 0 and 4 are refused although
    // their name and pointer are good.
    const AccessCase cases[] = {
        {"type: empty name", true,
         [](TAVO_DATA& d) {
             DATATYPE t = -2;
             return CParamAccess::GetParamType_Fun(d, "", t);
         },
         kInvalidArgument},
        {"type: no database", false,
         [](TAVO_DATA& d) {
             DATATYPE t = -2;
             return CParamAccess::GetParamType_Fun(d, "v", t);
         },
         kNoDatabase},
        {"type: empty name and no database", false,
         [](TAVO_DATA& d) {
             DATATYPE t = -2;
             return CParamAccess::GetParamType_Fun(d, "", t);
         },
         kInvalidArgument},
        {"get: type 4", true, [](TAVO_DATA& d) { return CParamAccess::GetParamValue_Fun(d, "v", 4, &int_value); },
         kInvalidArgument},
        {"get: type 0", true, [](TAVO_DATA& d) { return CParamAccess::GetParamValue_Fun(d, "v", 0, &int_value); },
         kInvalidArgument},
        {"get: null out", true, [](TAVO_DATA& d) { return CParamAccess::GetParamValue_Fun(d, "v", DT_INT, nullptr); },
         kInvalidArgument},
        {"get: empty name", true,
         [](TAVO_DATA& d) { return CParamAccess::GetParamValue_Fun(d, "", DT_STRING, &text_value); }, kInvalidArgument},
        {"get: no database", false,
         [](TAVO_DATA& d) { return CParamAccess::GetParamValue_Fun(d, "v", DT_INT, &int_value); }, kNoDatabase},
        {"set: type 4", true, [](TAVO_DATA& d) { return CParamAccess::SetParamValue_Fun(d, "v", 4, &int_value); },
         kInvalidArgument},
        {"set: null value", true, [](TAVO_DATA& d) { return CParamAccess::SetParamValue_Fun(d, "v", DT_INT, nullptr); },
         kInvalidArgument},
        {"set: empty name", true,
         [](TAVO_DATA& d) { return CParamAccess::SetParamValue_Fun(d, "", DT_INT, &int_value); }, kInvalidArgument},
        {"set: no database", false,
         [](TAVO_DATA& d) { return CParamAccess::SetParamValue_Fun(d, "v", DT_INT, &int_value); }, kNoDatabase},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.what);
        HostContext host;
        host.db.AddInt("v", 5);
        // Clears the record's pointer alone; the database object stays alive, so its call count
        // can still be read below.
        if (!c.with_database) host.data.m_pRtdb = nullptr;
        EXPECT_EQ(c.expected, c.call(host.data));
        EXPECT_EQ(0, host.db.total_calls());
        // A set that slipped through would store int_value, which is 0, over this 5.
        EXPECT_EQ(5, host.db.Get("v").i);
    }
}

TEST(ParamAccessTest, ReadsEveryTypeByName) {
    HostContext host;
    host.db.AddInt("i", -7);
    host.db.AddDouble("d", 2.25);
    // The length is given because the constructor would otherwise stop at the zero byte and store
    // just "a".
    host.db.AddString("s", std::string("a\0b", 3));

    DATATYPE type = -2;
    EXPECT_EQ(0, CParamAccess::GetParamType_Fun(host.data, "d", type));
    EXPECT_EQ(DT_DOUBLE, type);
    int i = 0;
    EXPECT_EQ(0, CParamAccess::GetParamValue_Fun(host.data, "i", DT_INT, &i));
    EXPECT_EQ(-7, i);
    double d = 0;
    EXPECT_EQ(0, CParamAccess::GetParamValue_Fun(host.data, "d", DT_DOUBLE, &d));
    EXPECT_DOUBLE_EQ(2.25, d);
    CString s;
    EXPECT_EQ(0, CParamAccess::GetParamValue_Fun(host.data, "s", DT_STRING, &s));
    // Up to the host string's zero byte: the class library's operations a
    // plug-in may use cannot carry one, and every reader stops there anyway.
    EXPECT_STREQ("a", s);
    // The text comparison stops at a zero byte by itself, so the length is what proves that the
    // rest was dropped.
    EXPECT_EQ(1, s.GetLength());
}

TEST(ParamAccessTest, AFailedTextReadStillReplacesTheOutput) {
    HostContext host;
    host.db.AddString("s", "host");
    host.db.fail_slot(vantrel::standin::kGetStringByName, 1, 9);
    CString out("stale");
    EXPECT_EQ(9, CParamAccess::GetParamValue_Fun(host.data, "s", DT_STRING, &out));
    // The output is emptied even on failure, so a caller that ignores the 9 does not go on with
    // the text of an earlier read.
    EXPECT_EQ(0, out.GetLength());
}

TEST(ParamAccessTest, WritesEveryTypeByName) {
    HostContext host;
    host.db.AddInt("i", 0);
    host.db.AddDouble("d", 0);
    host.db.AddString("s", "");
    int i = 41;
    double d = -0.5;
    CString s("text");
    // The value travels as an untyped pointer, so the type code must match what it points to: an
    // int for DT_INT, a double for DT_DOUBLE, a CString for DT_STRING.
    EXPECT_EQ(0, CParamAccess::SetParamValue_Fun(host.data, "i", DT_INT, &i));
    EXPECT_EQ(0, CParamAccess::SetParamValue_Fun(host.data, "d", DT_DOUBLE, &d));
    EXPECT_EQ(0, CParamAccess::SetParamValue_Fun(host.data, "s", DT_STRING, &s));
    EXPECT_EQ(41, host.db.Get("i").i);
    EXPECT_DOUBLE_EQ(-0.5, host.db.Get("d").d);
    EXPECT_EQ("text", host.db.Get("s").s);
}

TEST(ParamAccessTest, ARefusingDatabaseInterfaceAnswersForTheHost) {
    HostContext host;
    host.db.AddInt("i", 3);
    // The record still has its database pointer, so the accessor's own checks pass and the refusal
    // comes from CDevRtdb. It must reach the caller as kRtdbRefused, not as kNoDatabase.
    host.rtdb.SetVersion(0);
    int i = 0;
    EXPECT_EQ(kRtdbRefused, CParamAccess::GetParamValue_Fun(host.data, "i", DT_INT, &i));
    EXPECT_EQ(kRtdbRefused, CParamAccess::SetParamValue_Fun(host.data, "i", DT_INT, &i));
    // The refused write carried 0, so an unchanged 3 shows that nothing was stored.
    EXPECT_EQ(3, host.db.Get("i").i);
}

}  // namespace
