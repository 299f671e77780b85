/*
 * Checks that the host's own account of the bytes it hands the driver matches what the driver does
 * with them. The DeliveredFrames tests push reads through feed and compare the JSON lines on a
 * string stream or the totals from counts. State carries over between calls: a frame may arrive in
 * pieces, a key changes how later bytes are judged, and frame_taken makes room in the modelled
 * queue. The last two tests cover the functions that work out, from a command's text and the
 * database, whether the driver took a frame or a key.
 */
#include "tools/hostrt/DeliveredFrames.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "standin/rtdb/InMemoryRtdb.h"
#include "tests/support/EncryptedFrame.h"
#include "tests/support/FrameMaker.h"
#include "tests/support/ScanReasons.h"
#include "tools/common/Escape.h"
#include "tools/hostrt/GetDataCommand.h"
#include "tools/hostrt/SetKeyCommand.h"

namespace vantrel::host {
namespace {

using testsupport::make_frame;
using testsupport::moved_reasons;
using testsupport::sized_frame;
using testsupport::valid_frame;

// Each JSON line as "event verdict-or-reason raw".
std::vector<std::string> reports(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        const std::string event = j.value("event", "");
        // Skipped bytes carry a reason where frames carry a verdict. A missing field reads as
        // empty text, so an incomplete report shows up as a mismatch in the comparison and not as
        // an exception.
        const std::string why = event == "skipped" ? j.value("reason", "") : j.value("verdict", "");
        out.push_back(event + " " + why + " " + j.value("raw", ""));
    }
    return out;
}

// What the host reports for the bytes it hands the driver is what the
// driver's scanner does with them, however the reads cut them.
TEST(DeliveredFrames, ReportsWhatTheDriverScanDoes) {
    const std::string good = valid_frame("QN=1;ST=32;CN=2011;CP=&&w01018-Rtd=1.5&&");
    const std::string bad_crc = make_frame("QN=9;CP=&&&&", "", "0000");
    // Junk, a whole frame with a wrong CRC, a header that starts no frame, a good frame and a tail
    // without a header: one stream meets the skip, reject and accept paths in a fixed order.
    const std::string stream = "xyz" + bad_crc + "##ab" + good + "tail";
    // The stray header is measured from its own ## to the end of the good frame. With its 40-byte
    // segment the good frame has 52 bytes and this string 56; less the 12 bytes of ##, length, CRC
    // and line end, that leaves the 44 the report names.
    const std::string stray = "##ab" + good;
    struct Case {
        const char* name;
        bool decode;
        std::vector<std::size_t> cuts;  // read sizes; the rest in one last read
    };
    // The bad frame takes bytes 3 to 26 of the stream. Reads of 5, 20 and 3 bytes end at 5, 25 and
    // 28: right after its ##, right before its line end, and between the two # of the stray
    // header.
    const Case cases[] = {
        {"one read", false, {}},
        {"one read, frames decoded", true, {}},
        {"reads cutting the frames", false, {5, 20, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out, err;
        // The third argument selects JSON lines, which reports() must be able to parse.
        Console console(out, err, true, false);
        DeliveredFrames delivered(console, c.decode);
        std::size_t at = 0;
        for (const std::size_t n : c.cuts) {
            delivered.feed(stream.data() + at, static_cast<int>(n));
            at += n;
        }
        delivered.feed(stream.data() + at, static_cast<int>(stream.size() - at));
        std::vector<std::string> want = {"skipped before a frame header xyz",
                                         "rejected bad-crc " + common::escape_bytes(bad_crc),
                                         "skipped stray header (bad-length: length field 0, data segment is " +
                                             std::to_string(stray.size() - 12) + " bytes) ##ab"};
        // The good frame is reported only with decoding on; rejected frames and skipped bytes are
        // reported either way.
        if (c.decode) want.push_back("received ok " + common::escape_bytes(good));
        want.push_back("skipped no frame header tail");
        // Read cuts only move where junk is reported, not what.
        if (!c.cuts.empty()) want = {want[0], want[1], want[2], "skipped no frame header tail"};
        EXPECT_EQ(reports(out.str()), want) << out.str();
    }
    // Nothing to report from an empty or bad read.
    std::ostringstream out, err;
    Console console(out, err, true, false);
    DeliveredFrames delivered(console, true);
    delivered.feed(nullptr, 4);
    delivered.feed(stream.data(), 0);
    delivered.feed(stream.data(), -1);
    EXPECT_EQ(out.str(), "");
}

// Once the driver has a key, the host cuts as it does: an encrypted frame
// is a frame it takes (reported decrypted), not one it drops.
TEST(DeliveredFrames, FollowsTheDriversKey) {
    const std::string segment = "QN=1;ST=32;CN=2011;Flag=9;CP=&&DataTime=20260101120000;w01018-Rtd=1.5&&";
    // The matching key must give back the plain frame built from segment, while the other rows
    // echo the encrypted bytes just as they were delivered.
    const std::string wire = testsupport::encrypted_frame(segment, "0000000000000000");
    const struct {
        const char* key;
        std::string report;
    } rows[] = {
        {"", "rejected bad-crc " + common::escape_bytes(wire)},
        {"0000000000000000", "received ok " + common::escape_bytes(valid_frame(segment))},
        {"Ab3dEf7hIj1kLm9n", "rejected bad-crc " + common::escape_bytes(wire)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.key);
        std::ostringstream out, err;
        Console console(out, err, true, false);
        DeliveredFrames delivered(console, true);
        delivered.set_key(r.key);
        // The refusal must leave the earlier key in force: had this call replaced or cleared it,
        // the matching row would no longer decrypt.
        delivered.set_key("not a key");  // refused, as the driver refuses it
        delivered.feed(wire.data(), static_cast<int>(wire.size()));
        EXPECT_EQ(reports(out.str()), std::vector<std::string>{r.report}) << out.str();
    }
}

// The counts of what was delivered, by the driver scanner's reasons, and
// the frames a full driver queue dropped: steps are reads ("+n": n frames
// in one read, or bytes) and frames the script took ("-n").
TEST(DeliveredFrames, CountsByReasonAndWhatTheDriverQueueDropped) {
    const std::string bad_crc = make_frame("QN=9;CP=&&&&", "", "0000");
    // The explicit length of 13 keeps the NUL and what follows it; built from the bare literal,
    // the string would end after QN=9; at 5 bytes.
    const std::string nul = make_frame(std::string("QN=9;\0CP=&&&&", 13));
    struct Step {
        int frames = 0;     // > 0: that many frames in one read; < 0: taken
        std::string bytes;  // a read of these bytes (frames == 0)
    };
    const auto frames = [](int n) {
        Step s;
        s.frames = n;
        return s;
    };
    const auto bytes = [](std::string b) {
        Step s;
        s.bytes = std::move(b);
        return s;
    };
    // The rejection row counts two bad lengths: the frame whose length field says 0005, and the
    // stray ##ab, which counts as a stray header too. The queue rows rest on a capacity of 64.
    // Where takes make room, 64 less 10 leaves 54 held, so 10 of the next 12 fit and 2 are
    // dropped, while frames still totals 76. In the last row, takes from an empty queue must not
    // push the held count below zero, or all 66 frames would seem to fit.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::uint64_t frames;
        std::string reasons;
        std::uint64_t undelivered;
    } rows[] = {
        {"nothing", {}, 0, "", 0},
        {"one of each rejection",
         {bytes(bad_crc + make_frame("QN=9;CP=&&&&", "0005") + nul + "##0003ab\r\n" + "##ab" + valid_frame("CP=&&&&"))},
         1,
         "too_short=1 bad_length=2 nul_byte=1 bad_crc=1 stray_header=1",
         0},
        {"a run with no line end too long, then a frame",
         {bytes("##" + std::string(10011, 'x')), bytes(valid_frame("CP=&&&&"))},
         1,
         "too_long=1",
         0},
        {"64 fill the driver's queue", {frames(64)}, 64, "", 0},
        {"the 65th drops one", {frames(65)}, 65, "", 1},
        {"takes make room", {frames(64), frames(-10), frames(12)}, 76, "", 2},
        {"taken as they come", {frames(40), frames(-40), frames(60)}, 100, "", 0},
        {"a take of nothing held frees nothing", {frames(-5), frames(66)}, 66, "", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::ostringstream out, err;
        Console console(out, err, true, false);
        DeliveredFrames delivered(console, false);
        // The tag runs on across the steps of a row, so no two generated frames in a row get the
        // same one.
        unsigned tag = 0;
        for (const Step& step : row.steps) {
            std::string read = step.bytes;
            // A positive step is joined into one read, so feed has to count many frames in a
            // single call.
            for (int i = 0; i < step.frames; ++i) read += sized_frame(80, ++tag);
            if (!read.empty()) delivered.feed(read.data(), static_cast<int>(read.size()));
            // Counts down for negative steps: -10 gives ten calls, while zero or a positive number
            // gives none.
            for (int i = 0; i > step.frames; --i) delivered.frame_taken();
        }
        const DeliveredCounts counts = delivered.counts();
        EXPECT_EQ(counts.scan.frames, row.frames);
        EXPECT_EQ(moved_reasons(counts.scan), row.reasons);
        EXPECT_EQ(counts.undelivered, row.undelivered);
    }
}

// The variable named second holds the driver's answer: 3 and 0 count as a frame taken, -1 as an
// empty queue. Result -4 counts as taken although that variable is missing, and result 5 does not
// count even though Left holds 3. Case and spaces make no difference, but a missing argument or
// missing parentheses do.
TEST(GetDataCommand, TellsWhetherTheDriverTookAFrame) {
    standin::InMemoryRtdb db;
    db.AddString("F", "");
    db.AddInt("Left", 3);
    db.AddInt("None", -1);
    db.AddDouble("Real", 0);
    const struct {
        const char* command;
        int result;
        bool taken;
    } rows[] = {
        {"GetData(F,Left)", 0, true},     {" getdata ( F , Left ) ", 0, true},
        {"GetData(F,Real)", 0, true},     {"GetData(F,None)", 0, false},  // the queue was empty
        {"GetData(F,Missing)", -4, true},                                 // taken, then Left not written
        {"GetData(F,Left)", 5, false},    {"GetData(F)", 0, false},
        {"GetQueueSize(Left)", 0, false}, {"GetData F,Left", 0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        EXPECT_EQ(frame_taken_by(r.command, r.result, db), r.taken);
    }
}

// The second argument names the variable with the driver's answer: 0 means the key was taken,
// while -1 or a missing variable means it was not. The first argument gives the text of the
// variable it names, or stands for itself when there is no such variable.
TEST(SetKeyCommand, ReadsTheKeyTheDriverTook) {
    standin::InMemoryRtdb db;
    db.AddString("K", "0000000000000000");
    db.AddInt("Ok", 0);
    db.AddInt("Refused", -1);
    const struct {
        const char* command;
        bool taken;
        const char* key;
    } rows[] = {
        {"SetKey(K,Ok)", true, "0000000000000000"},
        {" setkey ( K , Ok ) ", true, "0000000000000000"},
        {"SetKey(Ab3dEf7hIj1kLm9n,Ok)", true, "Ab3dEf7hIj1kLm9n"},  // a literal
        {"SetKey(K,Refused)", false, ""},
        {"SetKey(K,Missing)", false, ""},
        {"SetKey(K)", false, ""},
        {"SetEncoding(K,Ok)", false, ""},
        {"SetKey K,Ok", false, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        std::string key;
        EXPECT_EQ(key_set_by(r.command, db, key), r.taken);
        if (r.taken) {
            EXPECT_EQ(key, r.key);
        }
    }
}

}  // namespace
}  // namespace vantrel::host
