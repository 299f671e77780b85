#include "tools/host/Console.h"

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace hostrt {
namespace {

std::vector<nlohmann::json> lines_of(const std::string& text) {
    std::vector<nlohmann::json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
}

testhost::Value value(DATATYPE type, int i, double d, const std::string& s) {
    testhost::Value v;
    v.type = type;
    v.i = i;
    v.d = d;
    v.s = s;
    return v;
}

TEST(Console, JsonLinesCarryEveryEventWithTypedValues) {
    std::ostringstream out, err;
    Console c(out, err, true, false);
    c.Write("Frame", value(DT_STRING, 0, 0, "##\xB0\xA1"));  // GB18030 bytes, not UTF-8
    c.Write("Cod", value(DT_DOUBLE, 12, 12.5, ""));
    c.Write("#0", value(DT_INT, 3, 3, "3"));
    const unsigned char frame[] = {'#', '#', '\r', '\n'};
    c.LinkWrite(frame, 4, false);
    c.Link(true, "127.0.0.1:9");
    c.Command("GetData(F,L)", 0);
    c.Error("bad");
    c.Stop("signal");
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 8u) << out.str();
    EXPECT_EQ(lines[0]["event"], "var");
    EXPECT_EQ(lines[0]["value"], "##\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(lines[1]["value"], 12.5);
    EXPECT_EQ(lines[2], (nlohmann::json{{"event", "channel"}, {"channel", 0}, {"value", 3}}));
    EXPECT_EQ(lines[3], (nlohmann::json{{"event", "write"}, {"bytes", "##\\r\\n"}, {"length", 4}, {"ok", false}}));
    EXPECT_EQ(lines[4]["state"], "connected");
    EXPECT_EQ(lines[5]["result"], 0);
    EXPECT_EQ(lines[6]["message"], "bad");
    EXPECT_EQ(lines[7], (nlohmann::json{{"event", "stop"}, {"reason", "signal"}}));
    EXPECT_NE(err.str().find("bad"), std::string::npos);
}

TEST(Console, HidesRepeatsUnlessAskedForAllWrites) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all);
        std::ostringstream out, err;
        Console c(out, err, true, all);
        c.Write("N", value(DT_INT, 1, 1, "1"));
        c.Write("N", value(DT_INT, 1, 1, "1"));
        c.Write("#0", value(DT_INT, 1, 1, "1"));  // a channel is another key
        c.Write("N", value(DT_INT, 2, 2, "2"));
        c.Collect(5);
        c.Collect(5);
        EXPECT_EQ(lines_of(out.str()).size(), all ? 6u : 4u) << out.str();
    }
}

}  // namespace
}  // namespace hostrt
