/*
 * Checks two rules from tables: the order of the answers to one exchange and the numbering of the
 * packets of one reply. Both functions under test return a text that is empty when the rule holds,
 * so a row states just whether the text should be empty. The row's name is printed when it fails.
 */
#include "tools/platform/acceptance/Exchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vantrel::platform::acceptance::Answer;
using vantrel::platform::acceptance::Packet;

TEST(AcceptanceExchange, OrderOfAnswers) {
    // An Answer pairs a command number with its result. A 9011 with "1" lets the exchange go on to
    // data and a 9012; a 9011 with "3" has to be the last answer.
    const Answer ready{"9011", "1"}, refused{"9011", "3"}, data{"2051", ""}, done{"9012", "1"}, ack{"9013", ""};
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        bool notification;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"request with data", {ready, data, data, done}, false, true},
        {"request without data", {ready, done}, false, true},
        {"refused", {refused}, false, true},
        {"9011 after the data", {data, ready, done}, false, false},
        {"data after the 9012", {ready, done, data}, false, false},
        {"carried out although refused", {refused, done}, false, false},
        {"no 9012", {ready, data}, false, false},
        {"two 9012", {ready, done, done}, false, false},
        {"two 9011", {ready, ready, done}, false, false},
        {"9013 to a request", {ready, ack, done}, false, false},
        {"nothing", {}, false, false},
        {"notification", {ack}, true, true},
        {"notification answered as a request", {ready, done}, true, false},
        {"notification answered twice", {ack, ack}, true, false},
        {"notification not answered", {}, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vantrel::platform::acceptance::order_problem(c.answers, c.notification).empty(), c.ok) << c.what;
    // Here the wording itself is compared, so a new text in order_problem() needs a change here
    // too.
    EXPECT_EQ(vantrel::platform::acceptance::order_problem({data, ready, done}, false), "2051 before the 9011");
}

TEST(AcceptanceExchange, PacketNumbers) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> numbers;  // PNUM, PNO; nullptr: absent
        bool ok;
    };
    // PNO runs from 1 to PNUM in whatever order the packets arrive. With PNUM 2 and PNO 0, 1, 2
    // there are three packets and a number outside 1..2.
    const std::vector<Case> cases = {
        {"three packets", {{"3", "1"}, {"3", "2"}, {"3", "3"}}, true},
        {"out of order", {{"3", "2"}, {"3", "1"}, {"3", "3"}}, true},
        {"one packet without numbers", {{nullptr, nullptr}}, true},
        {"one packet numbered", {{"1", "1"}}, true},
        {"counted from 0, PNUM one short", {{"2", "0"}, {"2", "1"}, {"2", "2"}}, false},
        {"PNUM one short", {{"2", "1"}, {"2", "2"}, {"2", "2"}}, false},
        {"PNO twice", {{"3", "1"}, {"3", "1"}, {"3", "3"}}, false},
        {"PNO beyond PNUM", {{"2", "1"}, {"2", "3"}}, false},
        {"PNUM differs", {{"2", "1"}, {"3", "2"}}, false},
        {"numbers missing", {{nullptr, nullptr}, {nullptr, nullptr}}, false},
        {"not digits", {{"2", "1"}, {"2", "x"}}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        // The packets point into these strings. Room for two per packet keeps emplace_back from
        // moving them, which would leave earlier pointers dangling.
        texts.reserve(2 * c.numbers.size());
        std::vector<Packet> packets;
        for (const auto& [pnum, pno] : c.numbers) {
            Packet p;
            if (pnum) p.pnum = &texts.emplace_back(pnum);
            if (pno) p.pno = &texts.emplace_back(pno);
            packets.push_back(p);
        }
        EXPECT_EQ(vantrel::platform::acceptance::packets_problem(packets).empty(), c.ok) << c.what;
    }
}

}  // namespace
