/*
 * Drives a fake plug-in through HostRuntime and checks the calls it receives, their order and what
 * the host reports. The plug-in's calls are read back from the database variable Calls, its stored
 * configuration from Stored, and its output from the scripted link. A runtime must be started
 * before collect or command reach a driver object, and stop ends the sequence. Further tests cover
 * how channels become collect codes and what the loader says about a library it cannot use.
 */
#include "tools/hostrt/HostRuntime.h"

#include <sstream>

#include <regex>

#include <gtest/gtest.h>

#include "standin/scriptedlink/ScriptedLink.h"
#include "tests/support/RecordingRtdb.h"

namespace vantrel::host {
namespace {

// The buffer holds two digits and the terminator. The bytes must stay unsigned: a signed 0xff
// would widen to a negative int and print as more than two digits.
std::string hex(const std::vector<unsigned char>& bytes) {
    std::string out;
    char b[3];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// The streams are declared before console because it is constructed from them. The database is
// filled last, once the project lists the variables Calls and Stored.
struct HostRuntimeTest : ::testing::Test {
    HostRuntimeTest() : console(out, err, true, false), plugin(VANTREL_FAKE_PLUGIN) {
        project.device = "Dev7";
        project.config.parameters = {5, 1};
        // The first number is the channel's position and the last its code. Position 1 is left out
        // on purpose, so the plug-in must receive Collect(1,0,3).
        project.channels = {{0, DT_INT, 1}, {2, DT_DOUBLE, 3}};
        Variable calls;
        calls.name = "Calls";
        project.variables.push_back(calls);
        Variable stored;
        stored.name = "Stored";
        project.variables.push_back(stored);
        populate_database(project, db);
    }
    std::ostringstream out, err;
    Console console;
    PluginLoader plugin;
    Project project;
    testsupport::RecordingRtdb db;
    standin::ScriptedLink link;
};

TEST_F(HostRuntimeTest, DrivesThePlugInInTheRuntimesOrder) {
    {
        // The inner block destroys the runtime before Calls is read, so plug-in calls made on
        // destruction would show up in the comparison too.
        HostRuntime runtime(project, plugin, db, link, console);
        ASSERT_TRUE(runtime.start());
        EXPECT_EQ(runtime.collect(), 2147483647);
        EXPECT_EQ(runtime.command("Bad()"), 5);
        EXPECT_EQ(runtime.command("Send(abc)"), 0);
        runtime.stop();
        runtime.stop();  // a second stop calls nothing
    }
    EXPECT_EQ(db.Get("Calls").s,
              "Create:Dev7;Version:1;InitDevice;Updata:1;Collect(1,0,3);Dev:Bad();Dev:Send(abc);"
              "CleanupDevice;Destroy;");
    EXPECT_EQ(db.Get("Stored").s, hex(write_stored_config(project.config)));
    // Bad() failed with 5 and must have put nothing on the link.
    EXPECT_EQ(link.Writes(), std::vector<std::string>{"abc"});
    // Every event has its time; the rest of the line is fixed.
    const std::string shown = std::regex_replace(out.str(), std::regex(R"j("time":"[-0-9T:.+]{29}",)j"), "");
    // The pattern takes out only times of exactly 29 characters, so a time of another shape stays
    // behind and is found here.
    EXPECT_EQ(std::regex_replace(shown, std::regex("\n"), "").find("time"), std::string::npos) << out.str();
    EXPECT_NE(
        shown.find(
            R"j({"event":"command","text":"Bad()","result":5,"meaning":"malformed, unknown or wrong argument count"})j"),
        std::string::npos)
        << out.str();
    EXPECT_NE(shown.find(R"j({"event":"host","call":"DestroyDeviceCtrl","result":0})j"), std::string::npos);
}

// With no driver object, collect and command answer -1 without reaching the plug-in, which is why
// Calls stays empty.
TEST_F(HostRuntimeTest, APlugInThatCreatesNothingIsNotDriven) {
    project.device = "refuse";
    HostRuntime runtime(project, plugin, db, link, console);
    EXPECT_FALSE(runtime.start());
    EXPECT_EQ(runtime.collect(), -1);
    EXPECT_EQ(runtime.command("GetQueueSize(N)"), -1);
    EXPECT_EQ(db.Get("Calls").s, "");
    EXPECT_NE(err.str().find("no driver object"), std::string::npos);
}

// collect_codes gives an empty list here, yet the plug-in must still see a single zero code: the
// padding happens in the runtime, not in collect_codes.
TEST_F(HostRuntimeTest, AProjectWithoutChannelsStillPassesOneCode) {
    project.channels.clear();
    EXPECT_TRUE(collect_codes(project).empty());
    HostRuntime runtime(project, plugin, db, link, console);
    ASSERT_TRUE(runtime.start());
    runtime.collect();
    runtime.stop();
    EXPECT_NE(db.Get("Calls").s.find("Collect(0);"), std::string::npos) << db.Get("Calls").s;
}

// The list reaches the highest position, so position 3 gives four entries. Codes land by position
// whatever the order of the channels, and positions 1 and 2 stay 0.
TEST(CollectCodes, FillsGapsWithZero) {
    Project p;
    p.channels = {{3, DT_INT, 3}, {0, DT_INT, 1}};
    EXPECT_EQ(collect_codes(p), (std::vector<int>{1, 0, 0, 3}));
}

// Two separate failures: a library that cannot be loaded, and one that loads but lacks the entry
// point.
TEST(PluginLoader, ExplainsWhatIsMissing) {
    struct Case {
        const char* path;
        const char* mentions;
    };
    const Case cases[] = {
        {"/nonexistent/libnothing.so", "cannot load plug-in /nonexistent/libnothing.so"},
        {VANTREL_CLASSKIT_LIB, "no export CreateDeviceCtrl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            PluginLoader loader(c.path);
            // Without this, a constructor that threw nothing would let the row pass.
            ADD_FAILURE() << "loaded";
        } catch (const PluginError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace vantrel::host
