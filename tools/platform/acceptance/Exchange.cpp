/*
 * Checks the shape of one exchange without looking at its data: order_problem walks the answers in
 * the order given, packets_problem compares the numbers of a set of packets. Both collect their
 * findings as " text;" pieces and cut the leading space at the end, so an empty string means
 * nothing was found.
 */
#include "tools/platform/acceptance/Exchange.h"

#include <set>

namespace vantrel::platform::acceptance {

namespace {

// A whole number of 1 to 4 digits (PNUM and PNO are N4), or -1.
int count_of(const std::string* text) {
    // Null, empty and overlong texts all give -1. The limit of four digits keeps n at 9999 or
    // less; leading zeros are accepted, so "0012" gives 12.
    if (!text || text->empty() || text->size() > 4) return -1;
    int n = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

std::string order_problem(const std::vector<Answer>& answers, bool notification) {
    if (notification) {
        std::string problems;
        int acks = 0;
        for (const Answer& a : answers) {
            if (a.cn == "9013") ++acks;
            else problems += " " + a.cn + " to a notification;";
        }
        if (acks != 1) problems += " " + std::to_string(acks) + " 9013 answers, one expected;";
        return problems.empty() ? problems : problems.substr(1);
    }
    if (answers.empty()) return "no answer";
    if (answers.front().cn != "9011") return answers.front().cn + " before the 9011";
    // A 9011 without a QnRtn has an empty rtn and is treated as a refusal too.
    if (answers.front().rtn != "1") {
        // Refused: nothing may follow.
        return answers.size() == 1 ? "" : answers[1].cn + " after a refusing 9011";
    }
    std::string problems;
    bool ended = false;
    int results = 0;
    for (std::size_t i = 1; i < answers.size(); ++i) {
        const std::string& cn = answers[i].cn;
        if (cn == "9011") {
            problems += " a second 9011;";
        } else if (cn == "9012") {
            ++results;
        } else if (ended) {
            problems += " " + cn + " after the 9012;";
        } else if (cn == "9013" || cn == "9014") {
            problems += " " + cn + " to a request;";
        }
        // Set after the tests above, so that a repeated 9012 is reported by its count and not as
        // something that came after the end.
        if (cn == "9012") ended = true;
    }
    if (results == 0) problems += " no 9012;";
    if (results > 1) problems += " " + std::to_string(results) + " 9012 answers;";
    return problems.empty() ? problems : problems.substr(1);
}

std::string packets_problem(const std::vector<Packet>& packets) {
    if (packets.empty()) return "";
    // A single packet with just one of the two numbers goes through the loop and is reported
    // there.
    if (packets.size() == 1 && !packets.front().pnum && !packets.front().pno) return "";
    std::string problems;
    std::set<int> seen;
    std::set<int> totals;
    for (const Packet& p : packets) {
        const int total = count_of(p.pnum), no = count_of(p.pno);
        if (total < 0 || no < 0) {
            problems += " a packet without a PNUM and PNO of digits;";
            continue;
        }
        totals.insert(total);
        if (no < 1 || no > total) problems += " PNO=" + *p.pno + " outside 1.." + *p.pnum + ";";
        else if (!seen.insert(no).second) problems += " PNO=" + *p.pno + " twice;";
    }
    const int count = static_cast<int>(packets.size());
    // The count is compared only when the packets agree on PNUM. Numbers in range, none twice and
    // as many as PNUM leave no gap, so a missing PNO shows here: PNUM=3 with PNO 1 and 2 gives
    // "PNUM=3 but 2 packets;".
    if (totals.size() > 1) problems += " packets with different PNUM;";
    else if (totals.size() == 1 && *totals.begin() != count)
        problems += " PNUM=" + std::to_string(*totals.begin()) + " but " + std::to_string(count) + " packets;";
    return problems.empty() ? problems : problems.substr(1);
}

}  // namespace vantrel::platform::acceptance
