// Puts messages sent in several packets (Flag bit D, PNUM, PNO) back
// together, per QN and CN, and says which packets are missing or came twice.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/SegmentDecoder.h"

namespace vantrel::platform {

struct Message {
    std::string qn;
    std::string cn;
    int pnum = 0;
    std::vector<common::Items> packets;  // the CP items of each packet, in PNO order
    std::vector<int> missing;            // PNOs not received
    // PNOs received more than once and PNOs outside 1..PNUM: the first
    // Reassembly::kMaxListed of each, and how many packets were such.
    std::vector<int> duplicates;
    std::vector<int> out_of_range;
    long long duplicate_count = 0;
    long long out_of_range_count = 0;
    bool complete() const { return missing.empty(); }
};

class Reassembly {
public:
    using Clock = std::chrono::steady_clock;
    // Bounds on what one station can make the simulator keep.
    static constexpr int kMaxPackets = 10000;
    static constexpr std::size_t kMaxOpen = 64;
    // CP text kept for all open messages; beyond it a packet is still
    // counted, but its items are not kept.
    static constexpr std::size_t kMaxBytes = 16u << 20;
    // Packet numbers listed per message as duplicates and as out of range;
    // past them such packets are counted only (a station may send a million).
    static constexpr std::size_t kMaxListed = 16;

    // True when the segment is a packet of a multi-packet message (Flag has
    // bit D and PNUM and PNO are numbers). A message stays open until its
    // exchange ends or it goes idle, so that a packet sent twice is seen as
    // such even after the last missing one came; when too many are open the
    // longest idle one is ended into `done`.
    // `qn`, when given, is the QN the packet is filed under instead of its
    // own (packets that each carry a QN of their own, for one request).
    bool add(const common::DecodedSegment& segment, Clock::time_point now, std::vector<Message>& done,
             const std::string* qn = nullptr);
    // Ends the messages of one QN (its exchange is over), complete or not.
    void finish(const std::string& qn, std::vector<Message>& done);
    // Ends the messages that got no packet since `idle` before now.
    void expire(Clock::time_point now, Clock::duration idle, std::vector<Message>& done);
    std::size_t open() const { return _open.size(); }
    std::size_t bytes() const { return _bytes; }
    // Entries held for the open messages: packets and listed numbers.
    std::size_t kept() const;
    // The last packet of the longest idle message (max() without any).
    Clock::time_point oldest_activity() const;

private:
    struct Pending {
        int pnum = 0;
        std::map<int, common::Items> packets;
        std::set<int> duplicates;    // at most kMaxListed
        std::set<int> out_of_range;  // at most kMaxListed
        long long duplicate_count = 0;
        long long out_of_range_count = 0;
        Clock::time_point last;
        std::size_t bytes = 0;
    };
    using Key = std::pair<std::string, std::string>;  // QN, CN
    static Message close(const Key& key, Pending& pending);
    std::map<Key, Pending>::iterator erase(std::map<Key, Pending>::iterator it);

    std::map<Key, Pending> _open;
    std::size_t _bytes = 0;
};

// Flag as a number, or -1.
long flag_value(const common::DecodedSegment& segment);

}  // namespace vantrel::platform
