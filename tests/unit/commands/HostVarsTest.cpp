/*
 * Checks the helpers that read a host variable as text and that write text or an integer in the
 * variable's own type. Each test fills the fake database, calls get_value_by_name or
 * set_value_by_name, and then looks at the text, the stored value or the number of calls per slot.
 * The slot counts show which write form was chosen, and fail_slot makes chosen calls fail so that
 * fallbacks and retries can be seen.
 */
#include <climits>
#include <cstdlib>
#include <functional>

#include "hj212/commands/HostVars.h"
#include "tests/unit/commands/CommandFixture.h"

namespace {

using commands_test::CommandTest;
using vantrel::standin::RtdbSlot;

class HostVarsTest : public CommandTest {};

// A name with no typed variable behind it stands for itself: "xyz" reads as "xyz", and the untyped
// "u" reads as "u", not as its 9. The result is 1 in these cases too, so it does not tell whether
// a variable was found.
TEST_F(HostVarsTest, ResolvesInputArgumentsAsText) {
    db.AddInt("i", 42);
    db.AddInt("neg", -7);
    db.AddDouble("d", 12.5);
    db.AddString("s", "abc");
    // The explicit length of 5 gets the NUL into the stored string; the text read back must end
    // before it, as "ab".
    db.AddString("embedded", std::string("ab\0cd", 5));
    db.AddUntyped("u", 9);
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"i", "42"},        {"neg", "-7"},  {"d", "12.500000"}, {"s", "abc"},
        {"embedded", "ab"}, {"xyz", "xyz"}, {"u", "u"},         {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "preset";
        EXPECT_EQ(HJ::get_value_by_name(data, c.name, out), 1);
        EXPECT_EQ(out, c.text);
    }
}

TEST_F(HostVarsTest, LargeDoubleIsNeverCut) {
    // In fixed notation 1e200 needs 201 digits before the point, far beyond the 127 characters
    // allowed below, so such values must come out in a shorter form.
    const double values[] = {1e200, -1.7976931348623157e308, 123456789.125};
    for (double value : values) {
        SCOPED_TRACE(value);
        db.AddDouble("big", value);
        std::string out;
        HJ::get_value_by_name(data, "big", out);
        EXPECT_LE(out.size(), 127u);
        // Exact equality demands that the shorter form still has enough digits to give back the
        // same double.
        EXPECT_EQ(std::strtod(out.c_str(), nullptr), value);
    }
    db.AddDouble("big", 123456789.125);
    std::string out;
    HJ::get_value_by_name(data, "big", out);
    EXPECT_EQ(out, "123456789.125000");  // fits: the fixed form stays
}

// The type query still succeeds here and only the value read fails, so the result is a formatted
// zero and not the variable's name.
TEST_F(HostVarsTest, ReadThatFailsFormatsZero) {
    db.AddInt("i", 42);
    db.AddDouble("d", 2.5);
    db.fail_slot(vantrel::standin::kGetIntByName, 1);
    db.fail_slot(vantrel::standin::kGetDoubleByName, 1);
    std::string out;
    HJ::get_value_by_name(data, "i", out);
    EXPECT_EQ(out, "0");
    HJ::get_value_by_name(data, "d", out);
    EXPECT_EQ(out, "0.000000");
}

TEST_F(HostVarsTest, WithoutDatabaseOrTypeEntry) {
    db.AddInt("i", 42);
    std::string out = "kept";
    // Without the type entry no name can be recognised as a variable, so the argument comes back
    // as literal text.
    data.GetParamType_Fun = nullptr;
    EXPECT_EQ(HJ::get_value_by_name(data, "i", out), 1);
    EXPECT_EQ(out, "i");

    // Without a database the read returns 0 and must leave the output as it was, unlike the
    // literal fallback above.
    data.m_pRtdb = nullptr;
    out = "kept";
    EXPECT_EQ(HJ::get_value_by_name(data, "i", out), 0);
    EXPECT_EQ(out, "kept");
    std::string text = "5";
    EXPECT_EQ(HJ::set_value_by_name(data, "i", text), 0);
    // The integer argument selects the other overload, which has to refuse in the same way.
    EXPECT_EQ(HJ::set_value_by_name(data, "i", 5), 0);
    EXPECT_EQ(db.Get("i").i, 42);
}

// The fake stores every write in all three forms; what counts is which
// write the helper chose and the value it passed.
TEST_F(HostVarsTest, WritesTextConvertedToTheVariableType) {
    // Conversion takes the leading number and ignores the rest: "12.7" as an integer stops at the
    // point and gives 12, and "abc" gives 0. Out-of-range integers clamp to the limits. Strings
    // are stored unchanged, blank included, so the number column is not used for them.
    const struct {
        DATATYPE type;
        const char* text;
        double number;
    } cases[] = {
        {DT_INT, "12.7", 12},
        {DT_INT, "abc", 0},
        {DT_INT, "  -31x", -31},
        {DT_INT, "99999999999", INT_MAX},  // same on 32- and 64-bit long
        {DT_INT, "-99999999999", INT_MIN},
        {DT_DOUBLE, "1e3", 1000.0},
        {DT_DOUBLE, "12.5abc", 12.5},
        {DT_DOUBLE, "x", 0.0},
        {DT_STRING, " 5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        vantrel::standin::RtdbSlot slot = vantrel::standin::kSetStringByName;
        if (c.type == DT_INT) {
            // The preset 777 is not an expected result in any row, so a write that never happened
            // cannot pass for a converted 0.
            db.AddInt("v", 777);
            slot = vantrel::standin::kSetIntByName;
        } else if (c.type == DT_DOUBLE) {
            db.AddDouble("v", 777);
            slot = vantrel::standin::kSetDoubleByName;
        } else {
            db.AddString("v", "777");
        }
        db.reset_calls();
        std::string text = c.text;
        EXPECT_EQ(HJ::set_value_by_name(data, "v", text), 1);
        // One call on the expected slot proves the form chosen, which the stored value alone would
        // not show.
        EXPECT_EQ(db.calls(slot), 1);
        const vantrel::standin::Value v = db.Get("v");
        if (c.type == DT_INT) {
            EXPECT_EQ(v.i, static_cast<int>(c.number));
        } else if (c.type == DT_DOUBLE) {
            EXPECT_EQ(v.d, c.number);
        } else {
            EXPECT_EQ(v.s, c.text);
        }
    }
}

TEST_F(HostVarsTest, WritesIntegerConvertedToTheVariableType) {
    db.AddInt("i", 0);
    db.AddDouble("d", 0);
    db.AddString("s", "");
    EXPECT_EQ(HJ::set_value_by_name(data, "i", -1), 1);
    EXPECT_EQ(HJ::set_value_by_name(data, "d", -1), 1);
    EXPECT_EQ(HJ::set_value_by_name(data, "s", -1), 1);
    // The three variables differ in type, so each slot must have been called exactly once.
    EXPECT_EQ(db.calls(vantrel::standin::kSetIntByName), 1);
    EXPECT_EQ(db.calls(vantrel::standin::kSetDoubleByName), 1);
    EXPECT_EQ(db.calls(vantrel::standin::kSetStringByName), 1);
    EXPECT_EQ(db.Get("i").i, -1);
    EXPECT_EQ(db.Get("d").d, -1.0);
    EXPECT_EQ(db.Get("s").s, "-1");
}

TEST_F(HostVarsTest, NamesThatCannotBeWritten) {
    db.AddUntyped("u", 4);
    db.AddInt("i", 1);
    std::string text = "5";
    EXPECT_EQ(HJ::set_value_by_name(data, "nope", text), 0);
    EXPECT_EQ(HJ::set_value_by_name(data, "u", text), 0);
    EXPECT_EQ(HJ::set_value_by_name(data, "u", 5), 0);
    // Makes the next type query fail, so even a known integer variable cannot be written.
    db.fail_slot(vantrel::standin::kGetTypeByName, 1);
    EXPECT_EQ(HJ::set_value_by_name(data, "i", 5), 0);
    EXPECT_EQ(db.Get("i").i, 1);
    // Refusal must come before any write is tried, not from a write that failed.
    EXPECT_EQ(db.calls(vantrel::standin::kSetIntByName), 0);
}

// Each write form: the first refusal is retried once, a second refusal is
// final, and there is never a third call.
TEST_F(HostVarsTest, OneRetryPerWrite) {
    const struct {
        const char* what;
        DATATYPE type;
        RtdbSlot slot;
        bool text_form;
    } forms[] = {
        {"text to int", DT_INT, vantrel::standin::kSetIntByName, true},
        {"text to double", DT_DOUBLE, vantrel::standin::kSetDoubleByName, true},
        {"text to string", DT_STRING, vantrel::standin::kSetStringByName, true},
        {"int to int", DT_INT, vantrel::standin::kSetIntByName, false},
        {"int to double", DT_DOUBLE, vantrel::standin::kSetDoubleByName, false},
        {"int to string", DT_STRING, vantrel::standin::kSetStringByName, false},
    };
    for (const auto& f : forms) {
        // With 0 failures one call is enough; with 1 the retry succeeds on the second call. With 2
        // both calls are refused, and a third would succeed and show up both in the result and in
        // the count.
        for (int failures : {0, 1, 2}) {
            SCOPED_TRACE(std::string(f.what) + ", failures " + std::to_string(failures));
            if (f.type == DT_INT) db.AddInt("v", 0);
            if (f.type == DT_DOUBLE) db.AddDouble("v", 0);
            if (f.type == DT_STRING) db.AddString("v", "");
            db.reset_calls();
            db.fail_slot(f.slot, failures);
            std::string text = "3";
            // The literal 3 and the string "3" pick different overloads, so both are held to the
            // same retry rule.
            const int written =
                f.text_form ? HJ::set_value_by_name(data, "v", text) : HJ::set_value_by_name(data, "v", 3);
            EXPECT_EQ(written, failures < 2 ? 1 : 0);
            EXPECT_EQ(db.calls(f.slot), failures == 0 ? 1 : 2);
            EXPECT_EQ(db.Get("v").i, failures < 2 ? 3 : 0);  // every form holds it
            // Clears any failure still armed, so that it cannot spill into the next round.
            db.fail_slot(f.slot, 0);
        }
    }
}

}  // namespace
