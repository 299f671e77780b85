#include "tools/hostrt/DeliveredFrames.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "standin/rtdb/InMemoryRtdb.h"
#include "tests/support/EncryptedFrame.h"
#include "tests/support/FrameMaker.h"
#include "tools/common/Escape.h"
#include "tools/hostrt/SetKeyCommand.h"

namespace vantrel::host {
namespace {

using testsupport::make_frame;
using testsupport::valid_frame;

// Each JSON line as "event verdict-or-reason raw".
std::vector<std::string> reports(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json j = nlohmann::json::parse(line);
        const std::string event = j.value("event", "");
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
    const std::string stream = "xyz" + bad_crc + "##ab" + good + "tail";
    const std::string stray = "##ab" + good;
    struct Case {
        const char* name;
        bool decode;
        std::vector<std::size_t> cuts;  // read sizes; the rest in one last read
    };
    const Case cases[] = {
        {"one read", false, {}},
        {"one read, frames decoded", true, {}},
        {"reads cutting the frames", false, {5, 20, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out, err;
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
        delivered.set_key("not a key");  // refused, as the driver refuses it
        delivered.feed(wire.data(), static_cast<int>(wire.size()));
        EXPECT_EQ(reports(out.str()), std::vector<std::string>{r.report}) << out.str();
    }
}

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
