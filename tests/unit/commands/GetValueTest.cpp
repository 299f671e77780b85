/*
 * Checks how a value is cut out of a frame by its key, both through the GetValue command with host
 * variables and directly through HJ::pick_value. The fixture loads a received frame and presets
 * the outputs, so each test can tell a written result from an old one. A missing key is reported
 * in the found variable, not in the command's result.
 */
#include "hj212/commands/PickValue.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/unit/commands/CommandFixture.h"

namespace {

using commands_test::CommandTest;

// The frame is kept whole, with its length field, CRC and line end, because a lookup that finds no
// separator runs on into them. The 0112 counts the characters from "QN=" through the closing "&&".
const char kFrame[] =
    "##0112QN=20240101120000000;ST=32;CN=2011;MN=ABC123;Flag=5;"
    "CP=&&DataTime=20240101120000;w01018-Rtd=12.5,w01018-Flag=N&&7080\r\n";
const char kCp[] = "DataTime=20240101120000;w01018-Rtd=12.5,w01018-Flag=N";

class GetValueTest : public CommandTest {
protected:
    GetValueTest() {
        db.AddString("Frame", kFrame);
        db.AddString("Cp", "");
        db.AddString("V", "old");
        db.AddInt("F", 99);
    }
};

// Row order matters: the first row fills Cp, which a later row reads as its source. Keys match as
// plain, case-sensitive text, so "Rtd" is found inside "w01018-Rtd" and "N" inside the leading
// "QN", but "cp" is not found. In the full frame nothing ends the last field, so its value takes
// in "&&7080" and the line end; read from Cp it is just "N".
TEST_F(GetValueTest, PicksFieldsOutOfAReceivedFrame) {
    const struct {
        const char* command;
        const char* value;
        int found;
    } cases[] = {
        {"GetValue(Frame,CP,Cp,F)", kCp, 0},
        {"GetValue(Frame,QN,V,F)", "20240101120000000", 0},
        {"GetValue(Frame,ST,V,F)", "32", 0},
        {"GetValue(Frame,Flag,V,F)", "5", 0},
        {"GetValue(Frame,w01018-Rtd,V,F)", "12.5", 0},
        {"GetValue(Frame,w01018-Flag,V,F)", "N&&7080\r\n", 0},
        {"GetValue(Cp,w01018-Flag,V,F)", "N", 0},
        {"GetValue(Frame,Rtd,V,F)", "12.5", 0},
        {"GetValue(Frame,N,V,F)", "20240101120000000", 0},
        {"GetValue(Frame,cp,V,F)", "", -1},
        {"GetValue(Frame,XY,V,F)", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Searching for ",Cp," with both commas finds Cp only as an output. The row that reads Cp
        // has "(Cp," and so picks V, which keeps the reset below from wiping its source.
        const std::string out = std::string(c.command).find(",Cp,") != std::string::npos ? "Cp" : "V";
        db.AddString(out, "old");
        db.AddInt("F", 99);
        vantrel::testsupport::LinkAccess::status(system) = 5;
        EXPECT_EQ(Run(c.command), 0);
        EXPECT_EQ(status(), 0u);
        EXPECT_EQ(db.Get(out).s, c.value);
        // An unfound key gives -1 here and an empty value, while the command itself still returns
        // 0 with status 0.
        EXPECT_EQ(db.Get("F").i, c.found);
    }
}

// Blanks around an ordinary value are trimmed but those between the "&&" marks of CP are kept. The
// CP key looks for the marks alone: "&&&" has no "CP=" in it, yet yields the "&" after the first
// pair.
TEST(PickValue, EdgeCases) {
    const struct {
        const char* source;
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {"QN=5", "QN", true, "5"},
        {"a= 5 ;b=6", "a", true, "5"},
        {"QN=;ST=32", "QN", true, ""},
        {"xQN5;QN=7", "QN", false, ""},  // only the first occurrence is tried
        {"QN", "QN", false, ""},         // the key ends the text
        {"CP=&&abc", "CP", true, "abc"},
        {"CP=&&&&", "CP", true, ""},
        {"CP=abc", "CP", false, ""},
        {"CP=&& x &&", "CP", true, " x "},
        {"&&&", "CP", true, "&"},
        {"a=1", "", false, ""},
        {"=1;x", "", true, "1"},
        {"a,b=5;c", "a,b", true, "5;c"},  // the separator lies before the value: up
                                          // to the end
        {"a=b=c;d", "a=b", true, "b=c"},  // a key with "=": after its own first "="
        {"k=v", "k=v", false, ""},
        {"", "QN", false, ""},
        {"x=1\r\n", "x", true, "1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("source \"") + c.source + "\" key \"" + c.key + "\"");
        std::string value = "untouched";
        EXPECT_EQ(HJ::pick_value(c.source, c.key, value), c.found);
        // The value is compared only on success; what a failed lookup leaves in it is not pinned
        // down.
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST_F(GetValueTest, LiteralSourceAndKeysFromVariables) {
    // No variable is named "QN=5", so the argument's own text serves as the source.
    EXPECT_EQ(Run("GetValue(QN=5,QN,V,F)"), 0);
    EXPECT_EQ(db.Get("V").s, "5");
    EXPECT_EQ(db.Get("F").i, 0);

    db.AddString("K", "CP");
    EXPECT_EQ(Run("GetValue(CP=&&abc&&,K,V,F)"), 0);
    EXPECT_EQ(db.Get("V").s, "abc");

    db.AddString("CP", "QN");  // a variable named CP turns the literal key into QN
    EXPECT_EQ(Run("GetValue(Frame,CP,V,F)"), 0);
    EXPECT_EQ(db.Get("V").s, "20240101120000000");
    EXPECT_EQ(db.Get("F").i, 0);
}

TEST_F(GetValueTest, ValueConvertedToTheOutputType) {
    db.AddInt("Vi", 0);
    db.AddDouble("Vd", 0);
    EXPECT_EQ(Run("GetValue(Frame,w01018-Rtd,Vi,F)"), 0);
    EXPECT_EQ(Run("GetValue(Frame,w01018-Rtd,Vd,F)"), 0);
    // The text "12.5" loses its fraction in an integer variable and keeps it in a double.
    EXPECT_EQ(db.Get("Vi").i, 12);
    EXPECT_EQ(db.Get("Vd").d, 12.5);
    db.AddString("Fs", "");
    EXPECT_EQ(Run("GetValue(Frame,XY,V,Fs)"), 0);
    EXPECT_EQ(db.Get("Fs").s, "-1");
}

// An unknown output name does not stop the other output from being written, and the command still
// succeeds.
TEST_F(GetValueTest, OutputsThatCannotBeWrittenAreSkipped) {
    EXPECT_EQ(Run("GetValue(Frame,QN,nope,F)"), 0);
    EXPECT_EQ(db.Get("F").i, 0);
    EXPECT_EQ(Run("GetValue(Frame,QN,V,nope)"), 0);
    EXPECT_EQ(db.Get("V").s, "20240101120000000");
    EXPECT_EQ(status(), 0u);
}

}  // namespace
