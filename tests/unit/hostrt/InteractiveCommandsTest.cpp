/*
 * Feeds typed lines to handle_line and checks the database, the plug-in's calls and the console
 * text they lead to. Lines such as set, get and vars work on the host's variables, while a command
 * with parentheses goes through the runtime to the plug-in. Bad input is reported on the error
 * stream and does not end the session; quit does.
 */
#include "tools/hostrt/InteractiveCommands.h"

#include <sstream>

#include <gtest/gtest.h>

#include "standin/scriptedlink/ScriptedLink.h"
#include "tests/support/RecordingRtdb.h"

namespace vantrel::host {
namespace {

struct InteractiveTest : ::testing::Test {
    InteractiveTest() : console(out, err, false, false), plugin(VANTREL_FAKE_PLUGIN) {
        db.AddInt("Count", 4);
        db.AddDouble("Cod", 1.5);
        db.AddString("Mn", "A1");
        db.AddString("Calls", "");
        // The project lists Count alone although the database holds four variables, which shows
        // that vars goes by the project while get can reach Mn.
        Variable count;
        count.name = "Count";
        count.type = DT_INT;
        project.variables = {count};
    }
    LineOutcome run(const std::string& line) { return handle_line(line, project, db, *runtime, console); }

    std::ostringstream out, err;
    Console console;
    PluginLoader plugin;
    Project project;
    testsupport::RecordingRtdb db;
    standin::ScriptedLink link;
    // Declared last because its initializer uses the members above, which are constructed in
    // declaration order; it is also destroyed before them.
    std::unique_ptr<HostRuntime> runtime = std::make_unique<HostRuntime>(project, plugin, db, link, console);
};

TEST_F(InteractiveTest, SetsVariablesByTheirTypeAndRefusesBadValues) {
    struct Case {
        const char* line;
        const char* name;
        std::string shown;  // the value afterwards, as text
        bool error;
    };
    // The rows share one database, so their order matters: a refused value must leave the -12 or
    // 2.25 set before it. A missing value is an error for a number but sets a string to empty.
    const Case cases[] = {
        {"set Count -12", "Count", "-12", false},
        {"set Count 12x", "Count", "-12", true},
        {"set Count 99999999999", "Count", "-12", true},
        {"set Count", "Count", "-12", true},
        {"set Cod 2.25", "Cod", "2.250000", false},
        {"set Cod nan", "Cod", "2.250000", true},
        {"set Mn two words", "Mn", "two words", false},
        {"set Mn", "Mn", "", false},
        {"set Nobody 1", "Nobody", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Errors pile up in the stream, so without clearing it one bad row would make the later
        // good rows look failed.
        err.str("");
        EXPECT_EQ(run(c.line), LineOutcome::Done);
        EXPECT_EQ(db.Get(c.name).s, c.shown);
        EXPECT_EQ(!err.str().empty(), c.error) << err.str();
    }
}

TEST_F(InteractiveTest, SendsCommandsToThePlugInAndAnswersQueries) {
    ASSERT_TRUE(runtime->start());
    EXPECT_EQ(run("  GetData(Frame,Left)  "), LineOutcome::Done);
    EXPECT_NE(db.Get("Calls").s.find("Dev:GetData(Frame,Left);"), std::string::npos);
    EXPECT_NE(out.str().find("[cmd] GetData(Frame,Left) -> 0"), std::string::npos);
    // Drops the command's output so that the next comparison can be exact.
    out.str("");
    run("get Mn");
    run("vars");
    EXPECT_EQ(out.str(), "Mn (string) = \"A1\"\nCount (int) = 4\n");
    run("get Nobody");
    run("frobnicate");
    EXPECT_NE(err.str().find("no host variable Nobody"), std::string::npos);
    EXPECT_NE(err.str().find("unknown input"), std::string::npos);
    EXPECT_EQ(run(""), LineOutcome::Done);
    EXPECT_EQ(run("quit"), LineOutcome::Quit);
}

}  // namespace
}  // namespace vantrel::host
