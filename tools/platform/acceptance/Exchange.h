// The shape of one exchange as the station answered it: the order of its
// answers under the request's QN, and the packets of a history answer.
#pragma once

#include <string>
#include <vector>

namespace vantrel::platform::acceptance {

// One frame the station sent under the QN of a request or notification.
struct Answer {
    std::string cn;
    std::string rtn;  // QnRtn of a 9011, ExeRtn of a 9012
};

// What is wrong with the answers to a request (9011, then its data when
// QnRtn=1, then one 9012) or to a notification (one 9013 and nothing
// else), or empty.
std::string order_problem(const std::vector<Answer>& answers, bool notification);

// One packet of a history answer: its PNUM and PNO as sent, null when absent.
struct Packet {
    const std::string* pnum = nullptr;
    const std::string* pno = nullptr;
};

// What is wrong with the numbering of one answer's packets (PNUM the number
// of packets, every PNO from 1 to PNUM once), or empty. A single packet
// may leave both out.
std::string packets_problem(const std::vector<Packet>& packets);

}  // namespace vantrel::platform::acceptance
