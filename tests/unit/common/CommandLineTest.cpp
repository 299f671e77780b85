/*
 * Runs parse_command_line on argument lists built by hand and checks the int it returns: -1 when
 * the command may go on, 0 after help, otherwise the caller's bad code, which is 2 when none is
 * passed. One table covers these endings. The other covers the number texts options accept, asking
 * is_option_number first and then parsing the same text through four kinds of option. Each parse
 * gets a fresh CLI::App, so nothing carries over between cases.
 */
#include "tools/common/CommandLine.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What a command's line ends it with: go on, help, or the bad code.
TEST(CommandLine, ParseEndsWithHelpOrTheBadCode) {
    struct Case {
        std::vector<std::string> args;
        // Both 2 and 7 are used, so a code fixed inside the parser would fail: "--port x" must
        // give 2 in one row and 7 in another, while "-h" gives 0 even with 7.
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
        // The pointers reach into the strings of text, so text must be complete before this loop;
        // a later insertion could move the strings and leave argv dangling.
        for (std::string& a : text) argv.push_back(a.data());
        // Keeps help and error text out of the test output. GoogleTest allows one capture per
        // stream at a time, so both are ended before the next case starts.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int result =
            vantrel::common::parse_command_line(app, static_cast<int>(argv.size()), argv.data(), c.bad_code);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

// Numbers on a command line are decimal: CLI11 alone would read 0x10 as 16,
// 1e3 as 1000 and +5 as 5, for integer and floating options alike, and for
// options with their own range check too.
TEST(CommandLine, TakesNumbersInDecimalOnly) {
    struct Case {
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {"5", true},     {"0", true},     {"-3", true},   {"0.25", true}, {"10.5", true}, {"007", true},
        {"0x10", false}, {"0X10", false}, {"1e3", false}, {"1E3", false}, {"+5", false},  {"0b1", false},
        {"0o7", false},  {".5", false},   {"5.", false},  {"-", false},   {"", false},    {" 5", false},
        {"5 ", false},   {"--5", false},  {"1,5", false}, {"inf", false}, {"nan", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(vantrel::common::is_option_number(c.text), c.taken);
        for (const char* option : {"--count", "--ranged", "--ratio", "--unsigned"}) {
            SCOPED_TRACE(option);
            CLI::App app{"test"};
            long long count = 0;
            int ranged = 0;
            double ratio = 0;
            unsigned positive = 0;
            app.add_option("--count", count);
            app.add_option("--ranged", ranged)->check(CLI::Range(-1000, 1000));
            app.add_option("--ratio", ratio);
            app.add_option("--unsigned", positive);
            std::string text_value;
            app.add_option("--text", text_value);
            // "--text 0x10" rides along in every run to show that the decimal rule does not reach
            // a string option.
            std::vector<std::string> text = {"cmd", option, c.text, "--text", "0x10"};
            std::vector<char*> argv;
            for (std::string& a : text) argv.push_back(a.data());
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const int result = vantrel::common::parse_command_line(app, static_cast<int>(argv.size()), argv.data());
            testing::internal::GetCapturedStdout();
            const std::string err = testing::internal::GetCapturedStderr();
            // Integer options take no fraction, unsigned ones no "-3": those
            // refusals are CLI11's own.
            const std::string name = option;
            const bool fraction = std::string(c.text).find('.') != std::string::npos;
            // "0.25" is taken by --ratio alone, and "-3" by all but --unsigned. name is a
            // std::string, so these comparisons go by content, not by pointer.
            const bool taken =
                c.taken && !(name != "--ratio" && fraction) && !(name == "--unsigned" && c.text[0] == '-');
            EXPECT_EQ(result, taken ? -1 : 2) << err;
            if (taken) {
                EXPECT_EQ(text_value, "0x10") << "text options take any text";
            }
        }
    }
}

}  // namespace
