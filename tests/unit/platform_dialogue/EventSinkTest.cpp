/*
 * Sends events through a sink with a fixed clock and compares the terminal text and the log file
 * character by character, then checks how opening a log succeeds or fails.
 */
#include "tools/platform/dialogue/Events.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// Has a part below one second, so a stamp that dropped or rounded the milliseconds could be told
// apart where they are printed.
const vantrel::common::TimePoint kAt{std::chrono::milliseconds(1766061601123)};

// The time goes right after "event" in JSON, first on a readable line, and
// every event reaches the log as JSON whatever the terminal shows.
TEST(EventSink, StampsEveryEventAndLogsItsJson) {
    const std::string path = ::testing::TempDir() + "platform-log.jsonl";
    // The log is appended to, so a file left by an earlier run would spoil the comparison.
    std::remove(path.c_str());
    const std::string iso = vantrel::common::iso_stamp(kAt);
    // The order matters: the JSON pass finds no file and leaves two lines, and the readable pass
    // adds two more, which the last check counts on.
    for (bool json : {true, false}) {
        SCOPED_TRACE(json);
        vantrel::common::EventLog log;
        std::string error;
        ASSERT_TRUE(log.open(path, error)) << error;
        std::ostringstream out;
        vantrel::platform::EventSink sink(out, json, &log, [] { return kAt; });
        sink.emit({{"event", "connect"}, {"station", 1}, {"peer", "127.0.0.1:5"}});
        sink.emit({{"event", "stop"}, {"reason", "duration"}});
        const std::string connect = R"({"event":"connect","time":")" + iso + R"(","station":1,"peer":"127.0.0.1:5"})";
        const std::string stop = R"({"event":"stop","time":")" + iso + R"(","reason":"duration"})";
        if (json) EXPECT_EQ(out.str(), connect + "\n" + stop + "\n");
        else
            EXPECT_EQ(out.str(), vantrel::common::readable_stamp(kAt) + " [connect] station 1 from 127.0.0.1:5\n" +
                                     vantrel::common::readable_stamp(kAt) + " [stop] duration\n");
        // Read while the log is still open, so each event has to be in the file by the time emit()
        // returns.
        std::ifstream in(path);
        std::ostringstream logged;
        logged << in.rdbuf();
        // Appended: the second run adds to the first.
        const std::string once = connect + "\n" + stop + "\n";
        EXPECT_EQ(logged.str(), json ? once : once + once);
    }
    std::remove(path.c_str());
}

TEST(EventSink, LogThatCannotBeOpenedIsReported) {
    vantrel::common::EventLog log;
    std::string error;
    EXPECT_FALSE(log.open("/nonexistent-dir/x.jsonl", error));
    EXPECT_NE(error.find("cannot open log file /nonexistent-dir/x.jsonl"), std::string::npos) << error;
    // An empty path counts as success but leaves the log inactive, so callers need active() to
    // tell it from an open file.
    EXPECT_TRUE(log.open("", error));  // no --log: nothing to open
    EXPECT_FALSE(log.active());
}

}  // namespace
