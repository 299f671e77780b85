/*
 * Checks how the host program's console turns events into output: JSON lines or readable lines on
 * the terminal, errors on stderr, and JSON lines in a log. The tests feed events to a Console over
 * string streams with a clock they control, then compare what was printed. They cover typed
 * values, hidden and folded repeats, GB18030 text, reports on delivered bytes, the log, and the
 * masking of keys. What is held back while folding comes out at a change, at a tick or at the
 * stop, so the order of calls matters.
 */
#include "tools/hostrt/Console.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hj212/frame/Frame.h"
#include "tools/common/Escape.h"

namespace vantrel::host {
namespace {

// A fixed time, so that lines can be compared whole.
const common::TimePoint kAt = common::TimePoint(std::chrono::milliseconds(1766061601123));

// Gives the same time on every call, so the stamp in an expected line can be worked out
// beforehand.
common::Clock fixed_clock() {
    return [] { return kAt; };
}

// The JSON lines, each checked for its time and then without it.
std::vector<nlohmann::json> lines_of(const std::string& text) {
    std::vector<nlohmann::json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // A line that is not JSON throws here and so fails the calling test.
        nlohmann::json j = nlohmann::json::parse(line);
        // A missing time reads as an empty text and fails the comparison, instead of throwing.
        EXPECT_EQ(j.value("time", ""), common::iso_stamp(kAt)) << line;
        j.erase("time");
        out.push_back(j);
    }
    return out;
}

// Fills all three value fields whatever the type, so a test can give them different contents and
// see that the type picks the one shown: 12 and 12.5 under DT_DOUBLE must print 12.5.
standin::Value value(DATATYPE type, int i, double d, const std::string& s) {
    standin::Value v;
    v.type = type;
    v.i = i;
    v.d = d;
    v.s = s;
    return v;
}

TEST(Console, JsonLinesCarryEveryEventWithTypedValues) {
    std::ostringstream out, err;
    // The first flag chooses JSON lines over readable ones, the second shows all writes, repeats
    // included.
    Console c(out, err, true, false);
    c.set_clock(fixed_clock());
    c.write("Frame", value(DT_STRING, 0, 0, "##\xB0\xA1"));  // GB18030 bytes, not UTF-8
    c.write("Cod", value(DT_DOUBLE, 12, 12.5, ""));
    // A name made of "#" and a number is a channel: it gets its own event kind and a numeric
    // channel field instead of a name.
    c.write("#0", value(DT_INT, 3, 3, "3"));
    const unsigned char frame[] = {'#', '#', '\r', '\n'};
    c.link_write(frame, 4, false);
    c.link(true, "127.0.0.1:9");
    c.command("GetData(F,L)", 0);
    c.error("bad");
    c.stop("signal");
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 8u) << out.str();
    EXPECT_EQ(lines[0]["event"], "var");
    EXPECT_EQ(lines[0]["value"], "##啊");  // decoded, with the bytes beside it
    EXPECT_EQ(lines[0]["raw"], "##\\xB0\\xA1");
    EXPECT_EQ(lines[1]["value"], 12.5);
    // Comparing the whole object also proves that no other field is present, such as raw, which
    // the text value above carries.
    EXPECT_EQ(lines[2], (nlohmann::json{{"event", "channel"}, {"channel", 0}, {"value", 3}}));
    EXPECT_EQ(lines[3], (nlohmann::json{{"event", "write"}, {"bytes", "##\\r\\n"}, {"length", 4}, {"ok", false}}));
    EXPECT_EQ(lines[4]["state"], "connected");
    EXPECT_EQ(lines[5]["result"], 0);
    EXPECT_EQ(lines[6]["message"], "bad");
    EXPECT_EQ(lines[7], (nlohmann::json{{"event", "stop"}, {"reason", "signal"}}));
    // In JSON mode an error is reported twice: as an event on stdout and as a readable line on
    // stderr.
    EXPECT_EQ(err.str(), "vantrel-host: " + common::readable_stamp(kAt) + " bad\n");
}

TEST(Console, HidesRepeatsUnlessAskedForAllWrites) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all);
        std::ostringstream out, err;
        Console c(out, err, true, all);
        c.set_clock(fixed_clock());
        c.write("N", value(DT_INT, 1, 1, "1"));
        c.write("N", value(DT_INT, 1, 1, "1"));
        c.write("#0", value(DT_INT, 1, 1, "1"));  // a channel is another key
        c.write("N", value(DT_INT, 2, 2, "2"));
        c.collect(5);
        c.collect(5);
        // Six events go in. The second N = 1 and the second collect repeat the last value under
        // their own key, so four lines are left.
        EXPECT_EQ(lines_of(out.str()).size(), all ? 6u : 4u) << out.str();
    }
}

// Readable lines: the time first, result codes with their meaning, and a
// command repeated with the same result folded into a count.
TEST(Console, ReadableLinesFoldRepeatsAndExplainCodes) {
    struct Step {
        const char* text;
        int result;
    };
    // Repeats are counted per command text, even with other commands in between. GetData gives 0
    // three times: the first is shown, two are counted, and the ×2 line comes out just before the
    // new result 4. GetQueueSize never changes its result, so its one repeat waits for the stop.
    const Step steps[] = {
        {"GetData(Frame,Left)", 0}, {"GetQueueSize(N)", 0},     {"GetData(Frame,Left)", 0}, {"GetQueueSize(N)", 0},
        {"GetData(Frame,Left)", 0}, {"GetData(Frame,Left)", 4}, {"GetData(Frame,Left)", 4}, {"Bad()", 5},
    };
    for (bool all : {false, true}) {
        SCOPED_TRACE(all);
        std::ostringstream out, err;
        Console c(out, err, false, all);
        c.set_clock(fixed_clock());
        for (const Step& s : steps) c.command(s.text, s.result);
        c.collect(5);
        c.collect(2147483647);
        c.stop("duration");
        const std::string t = common::readable_stamp(kAt) + " ";
        const std::string folded = t + "[cmd] GetData(Frame,Left) -> 0\n" + t + "[cmd] GetQueueSize(N) -> 0\n" + t +
                                   "[cmd] GetData(Frame,Left) -> 0 … ×2\n" + t +
                                   "[cmd] GetData(Frame,Left) -> 4 (could not write an output variable)\n" + t +
                                   "[cmd] Bad() -> 5 (malformed, unknown or wrong argument count)\n" + t +
                                   "[collect] 5 (last command malformed, unknown or wrong argument count)\n" + t +
                                   "[collect] 2147483647 (no failure: the last command ran, or none has run yet)\n" +
                                   t + "[cmd] GetData(Frame,Left) -> 4 (could not write an output variable) … ×1\n" +
                                   t + "[cmd] GetQueueSize(N) -> 0 … ×1\n" + t + "[host] stopped (duration)\n";
        if (!all) {
            EXPECT_EQ(out.str(), folded);
        } else {
            // Every line shown, none folded.
            const std::string shown = out.str();
            EXPECT_EQ(shown.find("×"), std::string::npos) << shown;
            // Eight commands, two collects and the stop make eleven lines.
            EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 11);
        }
    }
}

TEST(Console, TypedCommandsAreNeverFolded) {
    std::ostringstream out, err;
    Console c(out, err, false, false);
    // The third argument says that the command did not come from the script. Someone who typed it
    // waits for the answer, so a repeat must still be shown.
    c.command("GetQueueSize(N)", 0, false);
    c.command("GetQueueSize(N)", 0, false);
    const std::string shown = out.str();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
}

// What a station sends is GB18030: readable lines show it as text, with
// control bytes escaped; bytes that are no text stay escaped.
TEST(Console, ReadableLinesShowGb18030AsText) {
    std::ostringstream out, err;
    Console c(out, err, false, false);
    c.set_clock(fixed_clock());
    c.write("Info", value(DT_STRING, 0, 0, "\xB1\xC3\xB7\xBF"));
    // 0xFF cannot start a GB18030 character, so this text does not decode and its byte is shown
    // escaped.
    c.write("Bad", value(DT_STRING, 0, 0, "a\xFF"));
    // Split in two because a hex escape takes in every hex digit that follows; in one literal the
    // zeros would become part of \xBF.
    const std::string frame =
        "##0009Info=\xB1\xC3\xB7\xBF"
        "0000\r\n";
    c.link_write(reinterpret_cast<const unsigned char*>(frame.data()), static_cast<int>(frame.size()), true);
    const std::string t = common::readable_stamp(kAt) + " ";
    EXPECT_EQ(out.str(), t + "[var] Info = \"泵房\"\n" + t + "[var] Bad = \"a\\xFF\"\n" + t +
                             "[write] ##0009Info=泵房0000\\r\\n\n");
}

// The bytes delivered to the driver, as the driver will treat them.
TEST(Console, DeliveredCountsInJsonAndInOneLine) {
    // The values differ from one another, so two swapped counters would show. The rejected total
    // is the sum of its four reasons, 1 + 2 + 3 + 4 = 10; the stray headers are reported beside
    // that sum, not as part of it.
    HJ::ScanCounters scan;
    scan.fed = 5000;
    scan.frames = 30;
    scan.decrypted = 2;
    scan.rejected = 10;
    scan.too_short = 1;
    scan.bad_length = 2;
    scan.nul_byte = 3;
    scan.bad_crc = 4;
    scan.stray_header = 5;
    scan.too_long = 6;
    scan.unfinished = 7;
    scan.skipped = 800;
    for (bool json : {true, false}) {
        std::ostringstream out, err;
        Console console(out, err, json, false);
        console.set_clock(fixed_clock());
        // The second argument counts frames that were dropped from the queue before the script
        // took them, which the scan itself does not know.
        console.delivered_counts(scan, 9);
        if (json) {
            const auto lines = lines_of(out.str());
            ASSERT_EQ(lines.size(), 1u);
            // The unfinished count has a field here, while the readable line below leaves it out.
            EXPECT_EQ(lines[0], (nlohmann::json{{"event", "delivered"},
                                                {"bytes", 5000},
                                                {"frames", 30},
                                                {"decrypted", 2},
                                                {"rejected", 10},
                                                {"too_short", 1},
                                                {"bad_length", 2},
                                                {"nul_byte", 3},
                                                {"bad_crc", 4},
                                                {"stray_header", 5},
                                                {"too_long", 6},
                                                {"unfinished", 7},
                                                {"skipped_bytes", 800},
                                                {"undelivered", 9}}));
        } else {
            EXPECT_EQ(out.str(), common::readable_stamp(kAt) +
                                     " [link] delivered 5000 bytes: 30 frames (2 decrypted), 10 rejected (2 bad "
                                     "length, 4 bad CRC, 3 NUL byte, 1 too short; 5 at a stray header), 6 runs too "
                                     "long, 800 bytes skipped; 9 frames dropped from the driver's full queue before "
                                     "the script took them\n");
        }
    }
}

TEST(Console, ReportsWhatTheDriverDrops) {
    struct Case {
        std::string piece;
        bool is_frame;
        bool decode;
        const char* event;  // empty: nothing reported
        const char* verdict;
        const char* text;  // a piece of the readable line
    };
    // The data segment has 21 bytes; with "##", four length digits, four CRC digits and the line
    // end that makes 33. The first two rows change one digit each, in the CRC and in the length.
    const std::string good = "##0021ST=32;CN=2011;CP=&&&&3480\r\n";
    // A good frame is reported only when decoding is asked for; rejected frames and skipped bytes
    // are reported without it.
    const Case cases[] = {
        {"##0021ST=32;CN=2011;CP=&&&&3481\r\n", true, false, "rejected", "bad-crc",
         "[link] rejected frame: bad CRC (CRC field 3481, CRC of data segment 3480), 33 bytes"},
        {"##0022ST=32;CN=2011;CP=&&&&3480\r\n", true, false, "rejected", "bad-length",
         "[link] rejected frame: bad length (length field 22, data segment is 21 bytes), 33 bytes"},
        {"##0000FFFF\r\n", true, false, "rejected", "too-short", "[link] rejected frame: too short"},
        {"xyz", false, false, "skipped", "", "[link] skipped 3 bytes (before a frame header): xyz"},
        {good, true, false, "", "", ""},
        {good, true, true, "received", "ok",
         "[link] received frame ok, 33 bytes: ST=32 (地表水体环境污染源) CN=2011 (取污染物实时数据)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        for (bool json : {true, false}) {
            std::ostringstream out, err;
            Console console(out, err, json, false);
            console.set_clock(fixed_clock());
            console.delivered(c.piece, c.is_frame, "before a frame header", c.decode);
            if (std::string(c.event).empty()) {
                // Checked in both forms: a good frame without decoding must not leave even an
                // empty line.
                EXPECT_EQ(out.str(), "");
                continue;
            }
            if (json) {
                const auto lines = lines_of(out.str());
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_EQ(lines[0]["event"], c.event);
                if (c.is_frame) {
                    EXPECT_EQ(lines[0]["verdict"], c.verdict);
                }
                EXPECT_EQ(lines[0]["raw"], common::escape_bytes(c.piece));
            } else {
                // Searched for, not compared whole, since the expected piece has neither the time
                // stamp nor the full line.
                EXPECT_NE(out.str().find(c.text), std::string::npos) << out.str();
            }
        }
    }
}

TEST(Console, LogGetsTheJsonLinesWhateverTheTerminalShows) {
    const std::string path = ::testing::TempDir() + "console-log.jsonl";
    // Lines left by an earlier run must not be counted among the three expected below.
    std::remove(path.c_str());
    {
        // Declared before the console, which keeps a pointer to it, so it is destroyed after the
        // console. The block ends before the file is read back, so the log object is gone by then.
        common::EventLog log;
        std::string error;
        ASSERT_TRUE(log.open(path, error)) << error;
        std::ostringstream out, err;
        Console c(out, err, false, false);
        c.set_log(&log);
        c.set_clock(fixed_clock());
        c.command("GetQueueSize(N)", 0);
        c.command("GetQueueSize(N)", 0);  // folded on the terminal, not in the log
        c.error("bad");                   // stderr on the terminal
        const std::string shown = out.str();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
    }
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    const auto lines = lines_of(text.str());
    ASSERT_EQ(lines.size(), 3u) << text.str();
    EXPECT_EQ(lines[0], (nlohmann::json{{"event", "command"}, {"text", "GetQueueSize(N)"}, {"result", 0}}));
    // The second command is in the log in full, although the terminal held it back as a repeat.
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], (nlohmann::json{{"event", "error"}, {"message", "bad"}}));
    std::remove(path.c_str());
}

// Script lines carry the time like every event; answers to typed lines
// come as they are; both are info events in the log. Folded variable
// changes come as one summary line when due, each change still logged.
TEST(Console, ScriptLinesAndAnswersAreLoggedAndVariablesFoldIntoASummary) {
    const std::string path = ::testing::TempDir() + "console-info.jsonl";
    std::remove(path.c_str());
    auto now = kAt;
    std::ostringstream out, err;
    {
        common::EventLog log;
        std::string error;
        ASSERT_TRUE(log.open(path, error)) << error;
        Console c(out, err, false, false);
        c.set_log(&log);
        // Captured by reference, so moving the local variable forward moves the console's time.
        c.set_clock([&now] { return now; });
        c.fold_variables(5);
        // The period of five seconds counts from this tick: the one at four seconds prints
        // nothing, the one at five prints the summary.
        c.tick();  // the first period starts
        c.script("hello");
        c.info("N (int) = 3");
        // Writes 20.5, 21.5 and 22.5. The summary counts all three changes but shows just the last
        // number; for a text such as Frame it shows how often it changed instead of the content.
        for (int i = 0; i < 3; ++i) c.write("Cod", value(DT_DOUBLE, 0, 20.5 + i, ""));
        c.write("Frame", value(DT_STRING, 0, 0, "##0101"));
        c.write("#0", value(DT_INT, 4, 0, ""));  // channels are not folded
        now += std::chrono::seconds(4);
        c.tick();  // not due yet
        EXPECT_EQ(out.str().find("[vars]"), std::string::npos) << out.str();
        now += std::chrono::seconds(1);
        c.tick();
        // Falls into the next period, for which no tick comes, so the stop has to print it.
        c.write("Cod", value(DT_DOUBLE, 0, 30, ""));
        c.stop("quit");  // shows what is left
    }
    const std::string stamp = common::readable_stamp(kAt);
    const std::string later = common::readable_stamp(kAt + std::chrono::seconds(5));
    // The answer "N (int) = 3" has no stamp. The channel line comes at once, before the summary
    // that holds the earlier variable changes.
    EXPECT_EQ(out.str(), stamp + " [script] hello\n" + "N (int) = 3\n" + stamp + " [chan] 0 = 4\n" + later +
                             " [vars] 4 changes: Cod = 22.5, Frame ×1\n" + later + " [vars] 1 change: Cod = 30\n" +
                             later + " [host] stopped (quit)\n");
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> kinds;
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) kinds.push_back(nlohmann::json::parse(line)["event"]);
    // The log keeps the order in which things happened, with one entry per change and none for the
    // summaries.
    EXPECT_EQ(kinds, (std::vector<std::string>{"info", "info", "var", "var", "var", "var", "channel", "var", "stop"}));
    EXPECT_NE(text.str().find("\"text\":\"[script] hello\""), std::string::npos) << text.str();
    std::remove(path.c_str());
}

// Every path a key could take to the screen: a secret variable, a
// variable a SetKey names, a SetKey literal, the platform's NewSK in a
// variable, a frame written and a frame delivered, an error, a print.
// Plain, JSON and folded lines, stdout and stderr: no key, the names stay.
TEST(Console, ShowsNoKeyOnAnyPath) {
    // The keys differ in their first character, so the first six characters are enough to find one
    // in the output and to say which it is.
    const std::string declared = "Dk4dWs4nGw1lTa7c";  // NewKey's, declared secret
    const std::string named = "Nk6wEj1qZn8gYu5k";     // Sm4Key's, secret once a SetKey names it
    const std::string literal = "Lk3dEf7hIj1kLm9n";   // written into a SetKey text
    const std::string sent = "Sk3dEf7hIj1kLm9n";      // the platform's NewSK
    const std::string next = "Xk3dEf7hIj1kLm9n";      // and the one after it
    const std::string frame = HJ::build_frame("QN=20260101120000000;ST=91;CN=1014;PW=123456;MN=1;Flag=5;CP=&&" +
                                              std::string("SKCreateTime=20260101120000000,NewSK=") + sent + "&&");
    struct Mode {
        bool json;
        double fold;
    };
    // In the third mode variable changes are folded over 60 seconds. The clock stands still, so
    // their summary appears only at the stop.
    for (const Mode mode : {Mode{false, 0}, Mode{true, 0}, Mode{false, 60}}) {
        SCOPED_TRACE(std::to_string(mode.json) + " " + std::to_string(mode.fold));
        std::ostringstream out, err;
        Console c(out, err, mode.json, false);
        c.set_clock(fixed_clock());
        c.fold_variables(mode.fold);
        SecretMask secrets;
        // The list of variables lets the mask tell a name from a literal in a SetKey text: Sm4Key
        // stays readable, an argument that is not listed is taken as a key and hidden.
        secrets.set_variables({"NewKey", "Sm4Key", "Frame", "Ok"});
        secrets.declare("NewKey");
        c.use_secrets(secrets);
        // Gives the console the current value of a variable. SetKey(Sm4Key,Ok) shows just a name,
        // and the last write of Sm4Key was empty, so the key has to be looked up here before it
        // can be hidden.
        c.set_value_source([&](const std::string& name) -> std::optional<std::string> {
            if (name == "Sm4Key") return named;
            return std::nullopt;
        });
        c.write("NewKey", value(DT_STRING, 0, 0, declared));
        c.write("Sm4Key", value(DT_STRING, 0, 0, ""));
        c.command("SetKey(Sm4Key,Ok)", 5);
        // Comes before the key is written to its variable, so hiding it here depends on the lookup
        // made for the SetKey above.
        c.script("Sm4Key is " + named);
        c.write("Sm4Key", value(DT_STRING, 0, 0, named));
        c.command("SetKey(" + literal + ",Ok)", 5);
        c.command("SetKey(" + literal + ",Ok)", 5);  // folded, then shown at the stop
        c.write("Frame", value(DT_STRING, 0, 0, frame));
        // Another key is another value, though both show alike.
        c.write("Frame", value(DT_STRING, 0, 0, "CP=&&NewSK=" + next + "&&"));
        // Prints the same as the write before it, since both show NewSK=***. Repeats must
        // therefore be judged by the real value, or this change would be lost.
        c.write("Frame", value(DT_STRING, 0, 0, "CP=&&NewSK=" + sent + "&&"));
        c.link_write(reinterpret_cast<const unsigned char*>(frame.data()), static_cast<int>(frame.size()), true);
        c.delivered(frame, true, "", true);
        // The script's message quotes two keys that the console has met by now: one in a frame,
        // one in a command.
        c.error("script: st.lua:3: bad key " + sent + " or " + literal);
        // The first nine characters of a key must be hidden too, although the full key does not
        // appear in the line.
        c.script("new key " + sent.substr(0, 9));  // cut short
        c.stop("duration");
        const std::string all = out.str() + err.str();
        // Looks for six characters, not for the whole key, so that a key printed in part also
        // fails the test.
        for (const std::string& key : {declared, named, literal, sent, next})
            EXPECT_EQ(all.find(key.substr(0, 6)), std::string::npos) << key << " in\n" << all;
        for (const char* shown : {"NewKey", "Sm4Key", "SetKey(***,Ok)", "NewSK=***"})
            EXPECT_NE(all.find(shown), std::string::npos) << shown << " not in\n" << all;
        if (mode.json) {
            const auto lines = lines_of(out.str());
            EXPECT_EQ(lines[0],
                      (nlohmann::json{{"event", "var"}, {"name", "NewKey"}, {"value", "***"}, {"secret", true}}));
            EXPECT_EQ(lines[1]["value"], "");  // no key yet: nothing to hide
            const auto frames = std::count_if(lines.begin(), lines.end(), [](const nlohmann::json& l) {
                return l["event"] == "var" && l["name"] == "Frame";
            });
            // Three writes, three lines: the last two look alike once masked but still count as
            // changes.
            EXPECT_EQ(frames, 3);
        } else if (mode.fold > 0) {
            // One change of NewKey, two of Sm4Key and three of Frame make six. As texts they
            // appear with a count and no value, and the names stay readable.
            EXPECT_NE(out.str().find("[vars] 6 changes: Frame ×3, NewKey ×1, Sm4Key ×2"), std::string::npos)
                << out.str();
        } else {
            EXPECT_NE(out.str().find("[var] NewKey = ***\n"), std::string::npos) << out.str();
            EXPECT_NE(out.str().find("[var] Sm4Key = \"\"\n"), std::string::npos) << out.str();
        }
    }
}

}  // namespace
}  // namespace vantrel::host
