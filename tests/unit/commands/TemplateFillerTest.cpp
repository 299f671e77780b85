#include <map>

#include "hj212/commands/TemplateFiller.h"
#include "tests/unit/commands/CommandFixture.h"

namespace {

using commands_test::CommandTest;

const char kWorkedTemplate[] = "ST=32;CN=2011;MN=StationId;CP=&&DataTime=Now;w01018-Rtd=CodValue,w01018-Flag=N&&";

class TemplateFillerTest : public CommandTest {
protected:
    TemplateFillerTest() {
        db.AddInt("Flow", 42);
        db.AddDouble("CodValue", 12.5);
        db.AddString("Tag", "Flow-1");
        db.AddInt("B", 5);
        db.AddString("T", "");
        db.AddString("R", "old");
    }
    std::string fill(const std::string& text) {
        db.AddString("T", text);
        db.AddString("R", "old");
        EXPECT_EQ(Run("MakeProtocol(T,R)"), 0);
        return db.Get("R").s;
    }
};

TEST_F(TemplateFillerTest, Templates) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"", ""},
        {",;;", ""},
        {"Flow;CodValue", "42;12.5"},
        {"a=Flow, b = CodValue ;", "a=42, b = 12.5 ;"},
        {"Flow=x", "Flow=x"},
        {"x = Flow", "x = 42"},
        {"QN=Unknown", "QN=Unknown"},
        {"x=Flow=1", "x=Flow=1"},
        {"CP=&&Flow&&", "CP=&&Flow&&"},
        {"a=Flow;b=Flow", "a=42;b=42"},
        {"Flow;Flow", "42;42"},
        // Never inside a key, never inside an inserted value.
        {"AB=B", "AB=5"},
        {"Tag;Flow", "Flow-1;42"},
        {"B=B", "B=5"},
        {"Flow=Flow;Flow", "Flow=42;42"},
        // Items with no part add nothing; the others are filled in.
        {"a=Flow; ;b=B", "a=42; ;b=5"},
        {"a=Flow;=;b=B", "a=42;=;b=5"},
        {"a=Flow;==,b=B", "a=42;==,b=5"},
        {"Flow; ", "42; "},
        {"  ;Flow", "  ;42"},
        // Only ",;=" and blanks mean something; other bytes are copied.
        {"\tFlow", "\tFlow"},
        {"名称=Flow;单位=m\xc2\xb3", "名称=42;单位=m\xc2\xb3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("template \"") + c.text + "\"");
        EXPECT_EQ(fill(c.text), c.result);
    }
}

TEST_F(TemplateFillerTest, WorkedExample) {
    db.AddString("StationId", "A1B2C3");
    db.AddString("Now", "20240101120000");
    EXPECT_EQ(fill(kWorkedTemplate), "ST=32;CN=2011;MN=A1B2C3;CP=&&DataTime=Now;w01018-Rtd=12.5,w01018-Flag=N&&");
    EXPECT_EQ(status(), 0u);
}

// Each search starts past the previous replacement: a value that holds a
// later entry's key or name ("CP", "w01018-Rtd=CodValue") is left as it was
// inserted, and the later entries are applied where the template has them.
TEST(FillTemplate, WorkedExampleSearchesPastEachReplacement) {
    const std::map<std::string, std::string> vars = {
        {"StationId", "CP;w01018-Rtd=CodValue"}, {"CodValue", "12.5"}, {"CP", "<cp>"}};
    std::vector<std::string> looked_up;
    auto lookup = [&](const std::string& name) {
        looked_up.push_back(name);
        auto it = vars.find(name);
        return it == vars.end() ? name : it->second;
    };
    EXPECT_EQ(HJ::fill_template(kWorkedTemplate, lookup),
              "ST=32;CN=2011;MN=CP;w01018-Rtd=CodValue;<cp>=&&DataTime=Now;w01018-Rtd=12.5,w01018-Flag=N&&");
    // Keyed values are read up front; the keyless "CP" when it is applied.
    const std::vector<std::string> order = {"32", "2011", "StationId", "CodValue", "N&&", "CP"};
    EXPECT_EQ(looked_up, order);
}

TEST_F(TemplateFillerTest, ValueTexts) {
    const struct {
        const char* what;
        DATATYPE type;
        double number;
        const char* text;
    } cases[] = {
        {"double 12.5", DT_DOUBLE, 12.5, "12.5"},        {"integer 42", DT_INT, 42, "42"},
        {"double 100.0", DT_DOUBLE, 100.0, "100"},       {"integer 0", DT_INT, 0, "0"},
        {"double -2.75", DT_DOUBLE, -2.75, "-2.75"},     {"double 3.14159265", DT_DOUBLE, 3.14159265, "3.141593"},
        {"double 0.0000004", DT_DOUBLE, 0.0000004, "0"}, {"double -0.0000004", DT_DOUBLE, -0.0000004, "-0"},
        {"integer -120", DT_INT, -120, "-120"},          {"double 1e20", DT_DOUBLE, 1e20, "100000000000000000000"},
        {"string 12.500", DT_STRING, 0, "12.500"},       {"empty string", DT_STRING, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.type == DT_INT) db.AddInt("V", static_cast<int>(c.number));
        if (c.type == DT_DOUBLE) db.AddDouble("V", c.number);
        if (c.type == DT_STRING) db.AddString("V", c.text);
        EXPECT_EQ(fill("x=V"), std::string("x=") + c.text);
    }
}

TEST_F(TemplateFillerTest, TemplateGivenLiterallyAndResultNotWritable) {
    // No variable named "a=Flow;x=B": the argument is its own template text.
    db.AddString("R", "old");
    EXPECT_EQ(Run("MakeProtocol(a=Flow;x=B,R)"), 0);
    EXPECT_EQ(db.Get("R").s, "a=42;x=5");
    EXPECT_EQ(Run("MakeProtocol(a=Flow,nope)"), 0);
    EXPECT_EQ(status(), 0u);
}

}  // namespace
