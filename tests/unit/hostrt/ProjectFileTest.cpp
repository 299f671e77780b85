/*
 * Tests how load_project reads a station file from disk and how parse_project turns JSON text into
 * a Project. The example stations are loaded from the directory VANTREL_EXAMPLES, so their
 * contents are pinned here and editing them can fail a test. Small inline texts then cover
 * aliases, defaults and refusals. A refusal arrives as a ProjectError whose message names the
 * offending field, and a missing file gives the same exception type.
 */
#include "tools/hostrt/ProjectFile.h"

#include <gtest/gtest.h>

namespace vantrel::host {
namespace {

TEST(ProjectFile, ReadsTheExampleStation) {
    const Project p = load_project(VANTREL_EXAMPLES "/station.json");
    EXPECT_EQ(p.device, "Station1");
    // The expected path keeps its /../ unresolved, so a loader that normalised paths would fail
    // this comparison.
    EXPECT_EQ(p.plugin, VANTREL_EXAMPLES "/../build/native/driver/libvantrel_native.so.1");
    // The ASSERT forms stop the test, because the dereference and the indexing below would be
    // undefined on an absent version or an empty list.
    ASSERT_TRUE(p.config.version.has_value());
    EXPECT_EQ(*p.config.version, 20000);
    ASSERT_FALSE(p.config.parameters.empty());
    EXPECT_EQ(p.config.parameters[0], 5);
    ASSERT_EQ(p.config.rows.size(), 4u);
    EXPECT_EQ(p.config.rows[0].texts[2], "w01018");
    EXPECT_EQ(p.config.rows[0].texts[3], "化学需氧量");
    EXPECT_EQ(p.config.rows[0].ints[1], 32);
    ASSERT_FALSE(p.channels.empty());
    EXPECT_EQ(p.channels[0].channel, 0);
    EXPECT_EQ(p.channels[0].type, DT_INT);
    EXPECT_NE(p.channels[0].collect, 3) << "collect code 3 would overwrite the frame count";
    EXPECT_FALSE(p.timers.empty());
}

// Literal values in the example's templates must not be host variable names,
// or the filler would replace them.
TEST(ProjectFile, ExampleTemplatesUseNoVariableAsLiteral) {
    const Project p = load_project(VANTREL_EXAMPLES "/station.json");
    // The comparison is exact and case-sensitive, so a variable called n would pass while N fails.
    for (const char* literal : {"32", "2011", "123456", "5", "N", "N&&", "CP", "CN", "QN", "ST", "MN"})
        for (const Variable& v : p.variables) EXPECT_NE(v.name, literal);
}

// The Lua stations: the script named next to the project, and no host
// variable named like a key the script reads with GetValue or a literal of
// its templates, which would be resolved instead of taken as written.
TEST(ProjectFile, ReadsTheLuaStations) {
    struct Row {
        const char* project;
        const char* script;
        int st;
    } rows[] = {{"/wastewater.json", "/wastewater.lua", 32}, {"/fluegas.json", "/fluegas.lua", 31}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.project);
        const Project p = load_project(std::string(VANTREL_EXAMPLES) + row.project);
        EXPECT_EQ(p.lua_script, std::string(VANTREL_EXAMPLES) + row.script);
        // With a script named as a Lua file the project carries no timers of its own, unlike the
        // example station above, whose timer list is filled.
        EXPECT_TRUE(p.timers.empty());
        ASSERT_FALSE(p.config.rows.empty());
        EXPECT_EQ(p.config.rows[0].ints[1], row.st);
        for (const char* key : {"QN", "CN", "PW", "MN", "CP", "Flag", "SystemTime", "BeginTime", "EndTime",
                                "RtdInterval", "MinInterval", "OverTime", "ReCount", "DataTime", "N"})
            for (const Variable& v : p.variables) EXPECT_NE(v.name, key);
    }
}

TEST(ProjectFile, AcceptsAliasesAndDefaults) {
    // The keys group, factor and rw must land in the fixed row slots ints[0], texts[2] and
    // ints[6]. What the text leaves out takes its default: parameters {5}, no version word, and a
    // collect_ms of 1000.
    const Project p = parse_project(R"({"config":{"rows":[{"group":2,"factor":"w01001","rw":1}]},
        "variables":[{"name":"T","type":"int","value":-4}], "link":{"port":9000}})",
                                    "/base");
    EXPECT_EQ(p.config.parameters, std::vector<std::int32_t>{5});
    EXPECT_FALSE(p.config.version.has_value());
    ASSERT_EQ(p.config.rows.size(), 1u);
    EXPECT_EQ(p.config.rows[0].ints[0], 2);
    EXPECT_EQ(p.config.rows[0].texts[2], "w01001");
    EXPECT_EQ(p.config.rows[0].ints[6], 1);
    EXPECT_EQ(p.variables[0].int_value, -4);
    EXPECT_EQ(p.port, 9000);
    EXPECT_EQ(p.collect_ms, 1000);
}

TEST(ProjectFile, RefusesBadProjectsWithTheFieldNamed) {
    struct Case {
        const char* text;
        // Part of the expected message, matched as a substring, so the rest of the wording may
        // change freely.
        const char* mentions;
    };
    // The j delimiter of the raw strings is needed because a text such as GetQueueSize(N)"
    // contains the pair )" that would end a plain raw string. 4294967296 is 2^32: cut to 32 bits
    // it would become 0, which lies within 0 to 3600, so the range has to be checked before
    // narrowing. 1e999 is beyond a double and is refused as bad JSON, hence a message without a
    // field name.
    const Case cases[] = {
        {"", "not valid JSON"},
        {"{\"device\": ", "not valid JSON"},
        {"[]", "project"},
        {R"j({"link":{"port":70000}})j", "link.port"},
        {R"j({"link":{"port":"x"}})j", "link.port"},
        {R"j({"collect_ms":0})j", "collect_ms"},
        {R"j({"config":{"version":19999}})j", "config.version"},
        {R"j({"config":{"time_parameter":4294967296}})j", "config.time_parameter"},
        {R"j({"config":{"time_parameter":-5}})j", "config.time_parameter: must be between 0 and 3600"},
        {R"j({"config":{"time_parameter":3601}})j", "config.time_parameter: must be between 0 and 3600"},
        {R"j({"config":{"time_parameter":2.5}})j", "config.time_parameter: must be an integer"},
        {R"j({"config":{"parameters":[1,2,3,4,5,6,7]}})j", "config.parameters"},
        {R"j({"config":{"rows":[{"组号":"one"}]}})j", "config.rows[0].组号"},
        {R"j({"config":{"rows":[{"colour":1}]}})j", "config.rows[0].colour"},
        {R"j({"variables":[{"name":"A","type":"float"}]})j", "variables[0].type"},
        {R"j({"variables":[{"type":"int"}]})j", "variables[0].name"},
        {R"j({"variables":[{"name":"A","type":"int"},{"name":"A","type":"int"}]})j", "duplicate"},
        {R"j({"variables":[{"name":"A","type":"int","value":1.5}]})j", "variables[0].value"},
        {R"j({"variables":[{"name":"A","type":"string","simulate":{"kind":"walk"}}]})j", "variables[0].simulate"},
        {R"j({"variables":[{"name":"A","type":"int","simulate":{"kind":"ramp","min":3,"max":3}}]})j",
         "min must be below max"},
        {R"j({"variables":[{"name":"A","type":"int","simulate":{"kind":"ramp","max":1e12}}]})j", "range exceeds int"},
        {R"j({"variables":[{"name":"A","type":"double","simulate":{"kind":"walk","step":1e300}}]})j",
         "variables[0].simulate.step"},
        {R"j({"variables":[{"name":"A","type":"double","simulate":{"kind":"ramp","min":-1e16}}]})j",
         "variables[0].simulate.min"},
        {R"j({"variables":[{"name":"A","type":"double","value":1e999}]})j", "not valid JSON"},
        {R"j({"channels":[{"channel":-1,"type":"int"}]})j", "channels[0].channel"},
        {R"j({"channels":[{"channel":0,"type":"int"},{"channel":0,"type":"int"}]})j", "duplicate channel"},
        {R"j({"script":{"timers":[{"every_ms":0,"commands":[]}]}})j", "script.timers[0].every_ms"},
        {R"j({"script":{"startup":"GetQueueSize(N)"}})j", "script.startup"},
        {R"j({"script":""})j", "script: must name a Lua file"},
        {R"j({"script":5})j", "script: must be an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse_project(c.text, "");
            // Reached only when parse_project returns normally. ADD_FAILURE records the failure
            // without ending the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const ProjectError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

TEST(ProjectFile, MissingFileIsAProjectError) {
    EXPECT_THROW(load_project(VANTREL_EXAMPLES "/no-such-project.json"), ProjectError);
}

}  // namespace
}  // namespace vantrel::host
