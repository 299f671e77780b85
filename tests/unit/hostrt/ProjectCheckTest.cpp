/*
 * Runs the project checker on small projects and Lua scripts built in the test, and on the shipped
 * example stations, and compares what it reports with the exact findings expected. A project text
 * goes through parse_project, and check_project then gets the text together with either the parsed
 * project or the load error. The expectations include line numbers, so the layout of the built
 * texts matters as much as their content, and so does the order of the findings. Script tests
 * write real files to a temporary folder, which may be removed once the last read is done. The
 * closing test is separate and looks at the wording given for driver result codes.
 */
#include "tools/hostrt/ProjectCheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/hostrt/ResultCodes.h"
#include "tools/hostrt/ScriptCheck.h"

namespace vantrel::host {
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
// Channel 0 with collect code 1 draws no finding, so rows about other mistakes can use it. The row
// about collect code 3 passes its own channel text instead.
const std::string kChannel0 = "{\"channel\": 0, \"type\": \"int\", \"collect\": 1}";

// What one finding must look like. The message is compared in full, so a change of wording in the
// checker has to be repeated in the table.
struct Expected {
    bool error;
    int line;
    std::string message;
};

// Follows both ways a check can go: a text that loads is checked with its parsed project, one that
// does not is checked with the load error. The tests thereby see load errors as ordinary findings.
std::vector<Finding> check(const std::string& text) {
    Project project;
    std::string error;
    try {
        project = parse_project(text, ".");
    } catch (const ProjectError& e) {
        // Without a project the checker gets a null pointer and the reason for the failure, and
        // has the text to work from. ShowsTheOtherFindingsOfAProjectThatDoesNotLoad relies on this
        // path to get a second finding beside the load error.
        return check_project(text, nullptr, e.what());
    }
    return check_project(text, &project, "");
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
        // The sizes must agree before the loop indexes both lists by the same i. The assertion
        // leaves the test at once, so rows after a failing one are not run. The first message is
        // printed as a hint, with an empty string when nothing was found.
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
    // Goes through the file entry point, which fills in both the project and the loaded flag. The
    // flag is tested on its own, so that a station that failed to load cannot pass for a clean
    // one.
    const std::vector<Finding> found = check_project_file(VANTREL_EXAMPLES "/station.json", project, loaded);
    EXPECT_TRUE(loaded);
    for (const Finding& f : found) ADD_FAILURE() << f.line << ": " << f.message;
}

// A Lua project is checked as far as a run would read it: each row writes
// the project (its variables: Seg, Ok, Cod), its script and other files,
// and expects these findings in this order (file empty: the project file).
TEST(ProjectCheck, ReadsTheLuaScriptsAsARunWould) {
    namespace fs = std::filesystem;
    // Differs from Expected in naming the file of the finding and in matching just the start of
    // the message, since some messages go on with text that depends on the temporary folder or is
    // not worth repeating.
    struct ScriptFinding {
        bool error;
        std::string file;
        // Counted within the named file. It is 0 for the summary of missing variables, which
        // belongs to no single line.
        int line;
        std::string message;  // its start
        // True in the rows for syntax errors, in the script or in an included file. A missing or
        // badly named include is an error too, yet has false here.
        bool stops;
    };
    struct Row {
        const char* what;
        std::string script;
        std::vector<std::pair<std::string, std::string>> files;  // more files of the script's folder
        std::vector<ScriptFinding> findings;
        std::string snippet;  // of the last finding, when it has one
    };
    // Valid Lua whose one command uses Ok, a variable the row's project defines, so including it
    // adds no finding unless a declaration file is written next to it.
    const std::string lib = "local n = 0\nfunction use() cmd(\"GetQueueSize(Ok)\") end\n";
    // Ok is already in the project, which leaves Left and Frame to be reported. Left has a value
    // and Frame has none, and the expected snippet repeats both just as declared.
    const std::string lib_vars =
        "{\"variables\": [{\"name\": \"Ok\", \"type\": \"int\"},"
        " {\"name\": \"Left\", \"type\": \"int\", \"value\": -1}, {\"name\": \"Frame\", \"type\": \"string\"}]}";
    const Row rows[] = {
        {"a clean script",
         "include('lib.lua')\ncmd(\"Send(Seg,Ok)\")\nset('Cod', 1.5)\nprint(get('Seg'))\n",
         {{"lib.lua", lib}},
         {},
         ""},
        {"a syntax error",
         "local x = 1\nprint('a'\nlocal y = 2\n",
         {},
         {{true, "s.lua", 3, "')' expected (to close '(' at line 2)", true}},
         ""},
        {"a syntax error in an included file",
         "include('lib.lua')\n",
         {{"lib.lua", "\n\nfunction f( end\n"}},
         {{true, "lib.lua", 3, "<name> or '...' expected near 'end'", true}},
         ""},
        {"commands in literal cmd() texts",
         "cmd(\"GetDat(Seg,Ok)\")\n-- cmd(\"Commented(Out)\")\ncmd('Send(Seg)')\ncmd(\"Send(\" .. x .. \")\")\n"
         "cmd [[MakeProtocol(Seg)]]\n",
         {},
         {{true, "s.lua", 1, "command GetDat(Seg,Ok): GetDat is no device command: the driver answers 5", false},
          {true, "s.lua", 3, "command Send(Seg): 1 arguments, the driver answers 5", false},
          {true, "s.lua", 5, "command MakeProtocol(Seg): 1 arguments, the driver answers 5", false}},
         ""},
        {"variables the script reads and writes",
         "set(\"Count\", 12)\nset('Ratio', 0.5)\nlocal t = {get = 1}\nprint(t.get('Nope'), 'x' .. get \"Level\")\n"
         "cmd(\"GetData(Frame,Ok)\")\n",
         {},
         {{false, "s.lua", 5, "command GetData(Frame,Ok) names Frame, which the project does not define", false},
          {true, "s.lua", 1, "set(\"Count\") writes Count, which the project does not define: the call fails", false},
          {true, "s.lua", 2, "set(\"Ratio\") writes Ratio", false},
          {false, "s.lua", 4, "get(\"Level\") reads Level, which the project does not define: it gives nil", false},
          {true, "", 0, "4 variables the scripts use missing from the project", false}},
         "{\"name\":\"Frame\",\"type\":\"string\",\"value\":\"\"},\n{\"name\":\"Count\",\"type\":\"int\",\"value\":0},"
         "\n"
         "{\"name\":\"Ratio\",\"type\":\"double\",\"value\":0},\n{\"name\":\"Level\",\"type\":\"string\",\"value\":"
         "\"\"}\n"},
        {"what an included file declares it needs",
         "\ninclude('lib.lua')\n",
         {{"lib.lua", lib}, {"lib.vars.json", lib_vars}},
         {{true, "s.lua", 2,
           "the included script needs 2 variables the project does not define (lib.vars.json): Left, Frame", false},
          {true, "", 0, "2 variables the scripts use missing from the project", false}},
         "{\"name\":\"Left\",\"type\":\"int\",\"value\":-1},\n{\"name\":\"Frame\",\"type\":\"string\"}\n"},
        {"an include that is not there",
         "cmd(\"Send(Seg,Ok)\")\ninclude('none.lua')\n",
         {},
         {{true, "s.lua", 2, "include: none.lua not found in", false}},
         ""},
        {"an include with ..",
         "include('../s.lua')\n",
         {},
         {{true, "s.lua", 1, "include: ../s.lua is not a .lua file name", false}},
         ""},
        {"a script that includes itself",
         "include('s.lua')\ncmd('Nothing()')\n",
         {},
         {{true, "s.lua", 2, "command Nothing(): Nothing is no device command", false}},
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // mkdtemp writes the real name over the six X characters, so this must be a writable
        // array, made anew for each row.
        char pattern[] = "/tmp/vantrel-check-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const fs::path folder = pattern;
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the checker reads it. The same holds for the other files of the row.
        std::ofstream(folder / "s.lua") << row.script;
        for (const auto& f : row.files) std::ofstream(folder / f.first) << f.second;
        const std::string text =
            "{\"link\": {\"port\": 9000}, \"script\": \"s.lua\", \"variables\": [\n"
            "  {\"name\": \"Seg\", \"type\": \"string\"}, {\"name\": \"Ok\", \"type\": \"int\"},\n"
            "  {\"name\": \"Cod\", \"type\": \"double\"}]}\n";
        // The script is named without a folder in the text, so the temporary folder is handed over
        // here as the place to find it.
        const Project project = parse_project(text, folder.string());
        const std::vector<Finding> found = check_project(text, &project, "");
        // Removed after the check has read the scripts and before the first assertion on the
        // result, so a failing row leaves no folder behind.
        fs::remove_all(folder);
        ASSERT_EQ(found.size(), row.findings.size()) << (found.empty() ? std::string() : found[0].message);
        for (std::size_t i = 0; i < found.size(); ++i) {
            const ScriptFinding& want = row.findings[i];
            EXPECT_EQ(found[i].error, want.error) << found[i].message;
            EXPECT_EQ(found[i].file, want.file) << found[i].message;
            EXPECT_EQ(found[i].line, want.line) << found[i].message;
            // Searching backwards from position 0 can match at the start only, which makes this a
            // test for a prefix.
            EXPECT_EQ(found[i].message.rfind(want.message, 0), 0u) << found[i].message;
            EXPECT_EQ(found[i].stops, want.stops) << found[i].message;
        }
        // The snippet is expected on the last finding, the summary. Rows with an empty snippet do
        // not look at it, and rows with one also list findings, so back() has an element to
        // return.
        if (!row.snippet.empty()) {
            EXPECT_EQ(found.back().snippet, row.snippet);
        }
    }
}

// Long scripts are read in a window of tokens: every literal call is found
// at its line wherever the window moves on, and includes stop at a depth.
TEST(ProjectCheck, ReadsLongScriptsAndStopsEndlessIncludes) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/vantrel-long-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    std::string text;
    std::vector<int> lines;
    // Calls of four tokens, shifted by a statement of one or of eleven now
    // and then, so that the window's edges fall on every part of a call.
    for (int line = 1; line <= 20000; ++line) {
        // Nine lines make six calls of four tokens, two statements of eleven and one semicolon: 24
        // + 22 + 1 = 47 tokens. Such an odd length keeps moving the calls against a window of a
        // rounder size. The statements only need to parse, since joining a table to a string would
        // fail in a run.
        if (line % 3 == 0) {
            text += line % 9 == 0 ? ";\n" : "a" + std::to_string(line) + " = {1, 2, 3} .. 'x'\n";
        } else {
            // The call carries its own line number, so each command found can be checked against
            // the line reported for it. A mix-up of text and position would show even if the count
            // were right.
            text += "cmd(\"Nope(" + std::to_string(line) + ")\")\n";
            lines.push_back(line);
        }
    }
    std::ofstream(folder / "long.lua") << text;
    // Builds a chain in which c0 includes c1 and so on up to c30, which includes nothing. It does
    // end, but well beyond the depth at which reading is expected to stop.
    for (int n = 0; n < 30; ++n)
        std::ofstream(folder / ("c" + std::to_string(n) + ".lua")) << "include('c" << n + 1 << ".lua')\n";
    std::ofstream(folder / "c30.lua") << "\n";
    const ScriptFacts facts = read_script((folder / "long.lua").string(), {});
    // The text after << is evaluated only when the check fails, so problems[0] is not touched
    // while the list is empty. The same goes for lost[0] below.
    EXPECT_TRUE(facts.problems.empty()) << facts.problems[0].message;
    std::vector<int> found;
    for (const auto& c : facts.commands) {
        found.push_back(c.at.line);
        EXPECT_EQ(c.text, "Nope(" + std::to_string(c.at.line) + ")");
    }
    std::vector<int> lost;
    // set_difference needs both lists in ascending order: lines is built that way, and found is as
    // long as commands are listed in script order. It shows missing calls but no surplus ones, so
    // the comparison of sizes is needed as well.
    std::set_difference(lines.begin(), lines.end(), found.begin(), found.end(), std::back_inserter(lost));
    EXPECT_EQ(found.size(), lines.size());
    EXPECT_TRUE(lost.empty()) << "first call not found: line " << lost[0];
    const ScriptFacts chain = read_script((folder / "c0.lua").string(), {});
    fs::remove_all(folder);
    ASSERT_EQ(chain.problems.size(), 1u);
    // c0 to c16 are read, which makes the 17 files counted below, and the include of c17 is the
    // one refused. One problem is expected for the whole chain, not one for each level.
    EXPECT_EQ(chain.problems[0].message, "include: c17.lua: includes nest too deep or too many files");
    EXPECT_EQ(chain.files, 17);
}

// A project that does not load for a timer's period still has the rest of
// it checked: every finding is shown at once.
TEST(ProjectCheck, ShowsTheOtherFindingsOfAProjectThatDoesNotLoad) {
    const std::string text = project_text(kTemplate, "      \"Send(Segment,Ok)\"\n", kChannel0, "0");
    const std::vector<Finding> found = check(text);
    ASSERT_EQ(found.size(), 2u);
    // The load error comes first and is marked as stopping. The unknown name after it stays a mere
    // warning, just as in a project that loads.
    EXPECT_TRUE(found[0].error && found[0].stops);
    EXPECT_EQ(found[0].message, "timer 0 has the period 0 ms: a timer needs a positive period");
    EXPECT_FALSE(found[1].error);
    EXPECT_EQ(found[1].line, 15);
    EXPECT_EQ(found[1].message.rfind("command Send(Segment,Ok) names Segment", 0), 0u) << found[1].message;
}

// The station library declares every variable its literal calls use, and
// the example projects built on it check clean.
TEST(ProjectCheck, TheStationLibraryDeclaresWhatItUses) {
    // Reads the library by itself, with no project, to collect the names it uses. Reads and writes
    // are compared with the declarations below; names inside command texts are not.
    const ScriptFacts facts = read_script(VANTREL_EXAMPLES "/hj212_station.lua", {});
    EXPECT_TRUE(facts.problems.empty()) << facts.problems[0].message;
    std::set<std::string> declared;
    std::ifstream in(VANTREL_EXAMPLES "/hj212_station.vars.json");
    const nlohmann::json decl = nlohmann::json::parse(in);
    for (const auto& v : decl["variables"]) declared.insert(v["name"].get<std::string>());
    // Guards against a test that passes on nothing: with an empty declaration file the loop over
    // the snippet would have no name to look for. The assertion on used does the same for the
    // other loop.
    EXPECT_GE(declared.size(), 10u);
    std::set<std::string> used;
    for (const auto& r : facts.reads) used.insert(r.text);
    for (const auto& w : facts.writes) used.insert(w.text);
    ASSERT_FALSE(used.empty());
    for (const std::string& name : used) EXPECT_EQ(declared.count(name), 1u) << name << " is used but not declared";
    // A project without the declared variables is told each of them.
    Project bare;
    bare.lua_script = VANTREL_EXAMPLES "/wastewater.lua";
    // The project text is empty and only the script path is set, so each declared variable should
    // be missing. The names are looked for in the snippet of the last finding, with their quotes,
    // so that a name is not taken as found inside a longer one.
    const std::vector<Finding> missing = check_project("{}", &bare, "");
    ASSERT_FALSE(missing.empty());
    for (const std::string& name : declared)
        EXPECT_NE(missing.back().snippet.find("\"" + name + "\""), std::string::npos) << name;

    // These projects have their scripts and variables in separate files, so a variable added to
    // the library but not to one of them shows up here as a finding.
    for (const char* example : {VANTREL_EXAMPLES "/wastewater.json", VANTREL_EXAMPLES "/fluegas.json",
                                VANTREL_EXAMPLES "/surfacewater.json", VANTREL_EXAMPLES "/facility.json"}) {
        SCOPED_TRACE(example);
        Project project;
        bool loaded = false;
        const std::vector<Finding> found = check_project_file(example, project, loaded);
        EXPECT_TRUE(loaded);
        for (const Finding& f : found) ADD_FAILURE() << f.file << ":" << f.line << ": " << f.message;
    }
}

// The 2025 library (which includes the 2017 one) uses only what the two
// declarations name, and a project of its own is told the 2025 variables.
TEST(ProjectCheck, The2025StationLibraryDeclaresWhatItUses) {
    const ScriptFacts facts = read_script(VANTREL_EXAMPLES "/hj212_station_2025.lua", {});
    EXPECT_TRUE(facts.problems.empty()) << facts.problems[0].message;
    std::set<std::string> declared, declared_2025;
    for (const char* file :
         {VANTREL_EXAMPLES "/hj212_station.vars.json", VANTREL_EXAMPLES "/hj212_station_2025.vars.json"}) {
        std::ifstream in(file);
        const nlohmann::json decl = nlohmann::json::parse(in);
        for (const auto& v : decl["variables"]) {
            declared.insert(v["name"].get<std::string>());
            // The first set joins both declarations and serves to check the names used, as the
            // newer library also brings in those of the older. The second keeps the 2025 names
            // apart for the check of the snippets.
            if (std::string(file).find("2025") != std::string::npos) declared_2025.insert(v["name"].get<std::string>());
        }
    }
    // Confirms by two known names that the 2025 set was really filled, since an empty one would
    // let the last loop pass without a check. Sm4New below does the same for the names used.
    EXPECT_TRUE(declared_2025.count("Sm4Key") == 1 && declared_2025.count("CfgHeartbeat") == 1);
    std::set<std::string> used;
    for (const auto& r : facts.reads) used.insert(r.text);
    for (const auto& w : facts.writes) used.insert(w.text);
    EXPECT_EQ(used.count("Sm4New"), 1u);
    for (const std::string& name : used) EXPECT_EQ(declared.count(name), 1u) << name << " is used but not declared";
    Project bare;
    bare.lua_script = VANTREL_EXAMPLES "/facility.lua";
    const std::vector<Finding> missing = check_project("{}", &bare, "");
    ASSERT_FALSE(missing.empty());
    // The snippets of all findings are joined, so this check does not depend on which finding
    // carries a variable, unlike the one for the older library, which looks at the last.
    std::string snippets;
    for (const Finding& f : missing) snippets += f.snippet;
    for (const std::string& name : declared_2025)
        EXPECT_NE(snippets.find("\"" + name + "\""), std::string::npos) << name;
}

// The meaning depends on where a code came from as well as on its number: 5 from Collect speaks of
// the last command, 5 from Command of the command itself.
TEST(ResultCodes, SayWhatACodeMeans) {
    struct Case {
        ResultSource source;
        long long code;
        const char* meaning;
    };
    // An empty meaning and an unknown code are different answers. Command 0 and Call 3 have
    // nothing to explain and give an empty text, while 77 is not recognised and says so.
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
        EXPECT_EQ(result_meaning(c.source, c.code), c.meaning);
    }
}

}  // namespace
}  // namespace vantrel::host
