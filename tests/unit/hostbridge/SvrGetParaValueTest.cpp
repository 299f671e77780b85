/*
 * Checks the two forms of SvrGetParaValue, which turns a script argument into a text or a number.
 * The argument's type is asked from the host first: a variable of a fitting type gives its value,
 * and an argument with no known type is taken literally. The rows also remove accessors or make
 * the host fail, to show which fallback applies.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "hostbridge/DevServer.h"
#include "tests/support/RecordingRtdb.h"
#include "tests/unit/hostbridge/HostContext.h"

namespace {

// The host variables every case sees.
void fill(vantrel::testsupport::RecordingRtdb& db) {
    db.AddInt("I", 7);
    db.AddDouble("D", 2.5);
    db.AddString("S", "ab");
    db.AddUntyped("U", 9);
}

struct TextCase {
    const char* name;
    std::function<void(HostContext&)> setup;
    int result;
    const char* out;
};

TEST(SvrGetParaValueTest, TextForm) {
    auto none = [](HostContext&) {};
    // A result of 0 means a variable of the wrong kind, here a number where text is wanted. If the
    // type cannot be found, the name itself is the text; if the type is known but the value cannot
    // be read, the text is empty and the result is still 1.
    const TextCase cases[] = {
        {"I", none, 0, ""},
        {"D", none, 0, ""},
        {"S", none, 1, "ab"},
        {"XYZ", none, 1, "XYZ"},
        {"U", none, 1, "U"},  // known to the host, but no usable type
        {"S", [](HostContext& h) { h.data.GetParamType_Fun = nullptr; }, 1, "S"},
        {"S", [](HostContext& h) { h.data.GetParamValue_Fun = nullptr; }, 1, ""},
        {"S", [](HostContext& h) { h.rtdb.SetVersion(0); }, 1, "S"},
        {"I", [](HostContext& h) { h.db.fail_slot(vantrel::standin::kGetTypeByName, 1, 5); }, 1, "I"},
        {"", none, 1, ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostContext host;
        fill(host.db);
        c.setup(host);
        // Old content lets the rows that expect an empty text prove that the output was cleared.
        CString out("stale");
        CString name(c.name);
        EXPECT_EQ(c.result, CDevServer::SvrGetParaValue(host.data, name, out));
        EXPECT_STREQ(c.out, out);
    }
}

struct NumberCase {
    const char* name;
    std::function<void(HostContext&)> setup;
    int result;
    double out;
};

TEST(SvrGetParaValueTest, NumericForm) {
    auto none = [](HostContext&) {};
    // Literals may have blanks around them and a doubled minus, so "--3" is 3. What is no number
    // gives 0.0 with result 1, so the result does not tell "abc" from a real zero. Only the text
    // variable gives 0.
    const NumberCase cases[] = {
        {"I", none, 1, 7.0},
        {"D", none, 1, 2.5},
        {"S", none, 0, 0.0},
        {" 12.5 ", none, 1, 12.5},
        {"-3", none, 1, -3.0},
        {"--3", none, 1, 3.0},
        {"\t-1e2\n", none, 1, -100.0},
        {"abc", none, 1, 0.0},
        {"   ", none, 1, 0.0},
        {"", none, 1, 0.0},
        {"U", none, 1, 0.0},
        {"I", [](HostContext& h) { h.data.GetParamValue_Fun = nullptr; }, 1, 0.0},
        {"D", [](HostContext& h) { h.db.fail_slot(vantrel::standin::kGetDoubleByName, 1, 5); }, 1, 0.0},
        {"4.5", [](HostContext& h) { h.data.GetParamType_Fun = nullptr; }, 1, 4.5},
        {"I", [](HostContext& h) { h.rtdb.SetVersion(-1); }, 1, 0.0},  // unknown, and "I" is no number
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::string("'") + c.name + "'");
        HostContext host;
        fill(host.db);
        c.setup(host);
        // No row expects 99, so an output left alone fails in every case.
        double out = 99.0;
        EXPECT_EQ(c.result, CDevServer::SvrGetParaValue(host.data, CString(c.name), out));
        EXPECT_DOUBLE_EQ(c.out, out);
    }
}

}  // namespace
