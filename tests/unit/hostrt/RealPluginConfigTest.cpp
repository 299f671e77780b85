// The stored bytes as the real driver reads them: its first collection cycle
// hands the link the time parameter times 1000.
#ifdef VANTREL_REAL_PLUGIN

#include <sstream>

#include <gtest/gtest.h>

#include "standin/scriptedlink/ScriptedLink.h"
#include "tests/support/RecordingRtdb.h"
#include "tools/hostrt/HostRuntime.h"

namespace vantrel::host {
namespace {

TEST(RealPluginConfig, TimeParameterReachesTheLink) {
    struct Case {
        const char* name;
        std::optional<std::uint16_t> version;
        std::vector<std::int32_t> parameters;
        int rows;
    };
    // The two cases store the configuration with and without the version word, so the driver must
    // find the time parameter in both layouts; 7 must arrive as 7000 and 9 as 9000.
    const Case cases[] = {
        {"with version word and rows", std::uint16_t{20000}, {7, 1, 2}, 3},
        {"without version word", std::nullopt, {9}, 0},
    };
    // Loaded once and shared by both cases, while the database, link and runtime are new in each,
    // so stop() has to end one run before the next begins.
    PluginLoader plugin(VANTREL_REAL_PLUGIN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        project.config.version = c.version;
        project.config.parameters = c.parameters;
        ConfigRow row;
        row.texts[2] = "w01018";
        row.texts[3] = "化学需氧量";
        project.config.rows.assign(static_cast<size_t>(c.rows), row);
        project.channels = {{0, DT_INT, 1}};
        std::ostringstream out, err;
        Console console(out, err, true, false);
        testsupport::RecordingRtdb db;
        populate_database(project, db);
        standin::ScriptedLink link;
        // Declared last so that it is destroyed first, while the console, database and link handed
        // to it still exist.
        HostRuntime runtime(project, plugin, db, link, console);
        ASSERT_TRUE(runtime.start());
        EXPECT_EQ(runtime.collect(), 2147483647);
        runtime.stop();
        EXPECT_EQ(link.Timeouts(), std::vector<int>{c.parameters[0] * 1000});
    }
}

}  // namespace
}  // namespace vantrel::host

#endif
