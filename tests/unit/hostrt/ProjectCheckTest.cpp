#include "tools/host/ProjectCheck.h"

#include <gtest/gtest.h>

#include "tools/host/ResultCodes.h"

namespace hostrt {
namespace {

// A project whose every line is known, with one mistake put in per case.
std::string project_text(const std::string& variables, const std::string& commands, const std::string& channel,
                         const std::string& period = "1000") {
    return "{\n"
           "  \"link\": {\"port\": 9000},\n"
           "  \"variables\": [\n"
           "    {\"name\": \"Seg\", \"type\": \"string\", \"value\": \"\"},\n"
           "    {\"name\": \"Ok\", \"type\": \"int\"},\n" +
           variables +
           "    {\"name\": \"Cod\", \"type\": \"double\"}\n"
           "  ],\n"
           "  \"channels\": [\n"
           "    {\"channel\": 1, \"type\": \"int\", \"collect\": 3},\n"
           "    " +
           channel +
           "\n"
           "  ],\n"
           "  \"script\": {\"timers\": [\n"
           "    {\"every_ms\": " +
           period + ", \"commands\": [\n" + commands +
           "    ]}\n"
           "  ]}\n"
           "}\n";
}

// The CP content alone: "CP=&&w01018-Rtd=Cod" would be an item of three
// parts, which the filler does not fill in.
const std::string kTemplate =
    "    {\"name\": \"Tpl\", \"type\": \"string\", \"value\": \"&&w01018-Rtd=Cod,w01018-Flag=N,a=1&&\"},\n";
const std::string kChannel0 = "{\"channel\": 0, \"type\": \"int\", \"collect\": 1}";

struct Expected {
    bool error;
    int line;
    std::string message;
};

std::vector<Finding> check(const std::string& text) {
    Project project;
    std::string error;
    try {
        project = ParseProject(text, ".");
    } catch (const ProjectError& e) {
        return CheckProject(text, nullptr, e.what());
    }
    return CheckProject(text, &project, "");
}

TEST(ProjectCheck, OneFindingPerMistakeWithItsLine) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Expected> findings;
    };
    const Case cases[] = {
        {"a clean project",
         project_text(kTemplate, "      \"MakeProtocol(Tpl,Seg)\", \"Send(Seg,Ok)\"\n", kChannel0),
         {}},
        {"an output variable that does not exist",
         project_text(kTemplate, "      \"MakeProtocol(Tpl,Missing)\"\n", kChannel0),
         {{false, 15,
           "command MakeProtocol(Tpl,Missing) names Missing, which the project does not define: that result is lost"}}},
        {"an input variable that does not exist",
         project_text(kTemplate, "      \"Send(Segment,Ok)\"\n", kChannel0),
         {{false, 15,
           "command Send(Segment,Ok) names Segment, which the project does not define: it is used as literal text"}}},
        {"a literal input is fine", project_text(kTemplate, "      \"Send(ST=32,Ok)\"\n", kChannel0), {}},
        {"an unknown command",
         project_text(kTemplate, "      \"GetDat(Seg,Ok)\"\n", kChannel0),
         {{true, 15, "command GetDat(Seg,Ok): GetDat is no device command: the driver answers 5"}}},
        {"a wrong argument count",
         project_text(kTemplate, "      \"Send(Seg)\"\n", kChannel0),
         {{true, 15, "command Send(Seg): 1 arguments, the driver answers 5"}}},
        {"a template naming a variable that does not exist",
         project_text(
             "    {\"name\": \"Tpl\", \"type\": \"string\", \"value\": \"&&w01018-Rtd=Codd,w01018-Flag=N&&\"},\n",
             "      \"MakeProtocol(Tpl,Seg)\"\n", kChannel0),
         {{false, 6, "template Tpl: Codd is not a variable of the project; it is sent as written"}}},
        {"a literal that is also a variable",
         project_text(kTemplate + "    {\"name\": \"N\", \"type\": \"string\"},\n", "      \"MakeProtocol(Tpl,Seg)\"\n",
                      kChannel0),
         {{false, 6,
           "template Tpl: the literal N is also a variable name; the filler puts that variable's value there"}}},
        {"a variable in an item of three parts",
         project_text("    {\"name\": \"Tpl\", \"type\": \"string\", \"value\": \"CP=&&DataTime=Cod;x=1&&\"},\n",
                      "      \"MakeProtocol(Tpl,Seg)\"\n", kChannel0),
         {{false, 6, "template Tpl: item CP=&&DataTime=Cod has 3 parts, so Cod is not filled in"}}},
        {"collect code 3 on channel 0",
         project_text(kTemplate, "      \"MakeProtocol(Tpl,Seg)\"\n",
                      "{\"channel\": 0, \"type\": \"int\", \"collect\": 3}"),
         {{false, 11, "channel 0 has collect code 3: the collection cycle overwrites the frame count"}}},
        {"a timer of period zero",
         project_text(kTemplate, "      \"MakeProtocol(Tpl,Seg)\"\n", kChannel0, "0"),
         {{true, 14, "timer 0 has the period 0 ms: a timer needs a positive period"}}},
        {"a timer of negative period",
         project_text(kTemplate, "      \"MakeProtocol(Tpl,Seg)\"\n", kChannel0, "-5"),
         {{true, 14, "timer 0 has the period -5 ms: a timer needs a positive period"}}},
        {"a project that does not load", "{\"variables\": 3}", {{true, 0, "variables: must be an array"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Finding> found = check(c.text);
        ASSERT_EQ(found.size(), c.findings.size()) << (found.empty() ? std::string() : found[0].message);
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].error, c.findings[i].error);
            EXPECT_EQ(found[i].line, c.findings[i].line) << found[i].message;
            EXPECT_EQ(found[i].message, c.findings[i].message);
        }
    }
}

// The example station is the project newcomers copy: it must check clean.
TEST(ProjectCheck, TheExampleStationHasNoFinding) {
    Project project;
    bool loaded = false;
    const std::vector<Finding> found = CheckProjectFile(VANTREL_EXAMPLES "/station.json", project, loaded);
    EXPECT_TRUE(loaded);
    for (const Finding& f : found) ADD_FAILURE() << f.line << ": " << f.message;
}

TEST(ResultCodes, SayWhatACodeMeans) {
    struct Case {
        ResultSource source;
        long long code;
        const char* meaning;
    };
    const Case cases[] = {
        {ResultSource::Collect, 5, "last command malformed, unknown or wrong argument count"},
        {ResultSource::Collect, 4, "last command could not write an output variable"},
        {ResultSource::Collect, 2147483647, "no failure: the last command ran, or none has run yet"},
        {ResultSource::Collect, -2, "the driver has no link"},
        {ResultSource::Collect, -3, "the driver has no database interface"},
        {ResultSource::Collect, -6, "no device data: InitDevice did not succeed, or CleanupDevice ran"},
        {ResultSource::Command, 5, "malformed, unknown or wrong argument count"},
        {ResultSource::Command, 0, ""},
        {ResultSource::Command, -2147483647,
         "invalid argument (null pointer, zero count or length, negative channel, bad type)"},
        {ResultSource::Call, -2147483645, "out of memory, or no receive thread could be started"},
        {ResultSource::Call, -2147483646, "the database refused the call (host interface version below 1)"},
        {ResultSource::Call, 3, ""},  // the interface version
        {ResultSource::Command, 77, "unknown code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ResultMeaning(c.source, c.code), c.meaning);
    }
}

}  // namespace
}  // namespace hostrt
