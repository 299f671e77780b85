#include "tools/common/CommandLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What a command's line ends it with: go on, help, or the bad code.
TEST(CommandLine, ParseEndsWithHelpOrTheBadCode) {
    struct Case {
        std::vector<std::string> args;
        int bad_code;
        int result;
    };
    const std::vector<Case> cases = {
        {{"--port", "5"}, 2, -1}, {{}, 2, -1},        {{"--help"}, 2, 0},
        {{"-h"}, 7, 0},           {{"--nope"}, 2, 2}, {{"--port", "x"}, 2, 2},
        {{"--port", "x"}, 7, 7},  {{"extra"}, 2, 2},
    };
    for (const Case& c : cases) {
        CLI::App app{"test"};
        int port = 0;
        app.add_option("--port", port);
        std::vector<std::string> text = {"cmd"};
        text.insert(text.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& a : text) argv.push_back(a.data());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result =
            vantrel::common::parse_command_line(app, static_cast<int>(argv.size()), argv.data(), c.bad_code);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

}  // namespace
