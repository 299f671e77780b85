#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <unistd.h>

#include "tests/unit/hostrt/LoopbackServer.h"
#include "tools/hostrt/Console.h"
#include "tools/hostrt/Inbox.h"
#include "tools/hostrt/ProjectFile.h"
#include "tools/hostrt/Session.h"

namespace {

namespace fs = std::filesystem;

// A stop the host thread does not come back for (here a script's device
// command held in the driver) still ends the process within the grace and
// the driver call's wait, names the script and exits with code 3. Run as a
// death test: the take-over ends the process.
TEST(SessionStop, EndsTheRunWhenTheHostThreadDoesNotComeBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path folder = fs::temp_directory_path() / ("vantrel-stop-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "station.lua") << "after(20, function() cmd('Sleep(20000)') end)\n";
    hostrt_test::LoopbackServer platform;
    const std::string project_text =
        R"({"plugin": ")" VANTREL_FAKE_PLUGIN R"(", "link": {"host": "127.0.0.1", "port": )" +
        std::to_string(platform.port()) +
        R"(}, "collect_ms": 50, "variables": [{"name": "Calls", "type": "string", "value": ""}],
            "script": "station.lua"})";
    const vantrel::host::Project project = vantrel::host::parse_project(project_text, folder.string());
    EXPECT_EXIT(
        {
            vantrel::host::Inbox inbox;
            vantrel::host::Console console(std::cout, std::cerr, false, false);
            std::thread([&inbox] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                inbox.request_stop("signal");
            }).detach();
            vantrel::host::SessionOptions options;
            options.plugin = VANTREL_FAKE_PLUGIN;
            vantrel::host::run_session(project, options, console, inbox);
            std::exit(0);
        },
        testing::ExitedWithCode(3),
        "script: station.lua: call abandoned: still running 1500 ms after the stop \\(inside a driver call, not "
        "back 300 ms later either\\); the device was not cleaned up");
    fs::remove_all(folder);
}

}  // namespace
