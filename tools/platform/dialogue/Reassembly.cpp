/*
 * Files each packet under its message's QN and CN, and ends a message by moving its packets into a
 * Message for the caller. add() opens messages and collects packets; finish(), expire() and, when
 * the table is full, add() itself end them with close() followed by erase(). _bytes stays the sum
 * of Pending::bytes over the open messages only if entries leave the map through erase().
 */
#include "tools/platform/dialogue/Reassembly.h"

#include "tools/common/NumberText.h"

namespace vantrel::platform {

using common::DecodedSegment;
using common::find_item;
using common::Items;

namespace {

constexpr long kPacketBit = 2;  // Flag bit D: the message comes in packets

// The count goes on past kMaxListed, and the set drops repeats: packet 4 received four times
// counts 3 here and is listed once.
void note(std::set<int>& listed, long long& count, int number) {
    ++count;
    if (listed.size() < Reassembly::kMaxListed) listed.insert(number);
}

}  // namespace

long flag_value(const DecodedSegment& segment) {
    return common::short_integer(find_item(segment.fields, "Flag")).value_or(-1);
}

bool Reassembly::add(const DecodedSegment& segment, Clock::time_point now, std::vector<Message>& done,
                     const std::string* filed_qn) {
    const long flag = flag_value(segment);
    // The test for a negative value comes first because -1, which stands for no Flag, has bit 2
    // set as well. Flag 7 has the bit, Flag 5 has not.
    if (flag < 0 || (flag & kPacketBit) == 0) return false;
    const auto packets = common::short_integer(find_item(segment.fields, "PNUM"));
    const auto packet = common::short_integer(find_item(segment.fields, "PNO"));
    if (!packets || !packet) return false;
    const long pnum = *packets, pno = *packet;
    if (pnum < 1 || pnum > kMaxPackets) return false;
    const std::string* qn = filed_qn ? filed_qn : find_item(segment.fields, "QN");
    const std::string* cn = find_item(segment.fields, "CN");
    const Key key{qn ? *qn : std::string(), cn ? *cn : std::string()};
    auto it = _open.find(key);
    if (it == _open.end()) {
        if (_open.size() >= kMaxOpen) {
            // The longest idle message makes room.
            auto oldest = _open.begin();
            for (auto o = _open.begin(); o != _open.end(); ++o)
                if (o->second.last < oldest->second.last) oldest = o;
            // close() must come before erase(): it reads the key and moves the packets out of the
            // entry, and erase() still needs the entry's byte count.
            done.push_back(close(oldest->first, oldest->second));
            erase(oldest);
        }
        it = _open.emplace(key, Pending{}).first;
        // The first packet's PNUM holds for the whole message; a later packet's PNO is judged
        // against it, whatever PNUM that packet carries.
        it->second.pnum = static_cast<int>(pnum);
    }
    Pending& p = it->second;
    p.last = now;
    const int number = static_cast<int>(pno);
    if (number < 1 || number > p.pnum) note(p.out_of_range, p.out_of_range_count, number);
    else if (p.packets.count(number)) note(p.duplicates, p.duplicate_count, number);
    else {
        std::size_t size = 0;
        for (const auto& item : segment.cp) size += item.first.size() + item.second.size();
        const bool fits = _bytes + size <= kMaxBytes;
        // A packet over the byte budget is stored with no items, so that close() does not list it
        // as missing and a repeat still counts as a duplicate.
        p.packets.emplace(number, fits ? segment.cp : Items{});
        if (fits) {
            p.bytes += size;
            _bytes += size;
        }
    }
    return true;
}

void Reassembly::finish(const std::string& qn, std::vector<Message>& done) {
    for (auto it = _open.begin(); it != _open.end();) {
        if (it->first.first != qn) {
            ++it;
            continue;
        }
        done.push_back(close(it->first, it->second));
        it = erase(it);
    }
}

void Reassembly::expire(Clock::time_point now, Clock::duration idle, std::vector<Message>& done) {
    for (auto it = _open.begin(); it != _open.end();) {
        if (now - it->second.last < idle) {
            ++it;
            continue;
        }
        done.push_back(close(it->first, it->second));
        it = erase(it);
    }
}

std::map<Reassembly::Key, Reassembly::Pending>::iterator Reassembly::erase(std::map<Key, Pending>::iterator it) {
    _bytes -= it->second.bytes;
    return _open.erase(it);
}

std::size_t Reassembly::kept() const {
    std::size_t n = 0;
    for (const auto& entry : _open)
        n += entry.second.packets.size() + entry.second.duplicates.size() + entry.second.out_of_range.size();
    return n;
}

Reassembly::Clock::time_point Reassembly::oldest_activity() const {
    Clock::time_point oldest = Clock::time_point::max();
    for (const auto& entry : _open)
        if (entry.second.last < oldest) oldest = entry.second.last;
    return oldest;
}

Message Reassembly::close(const Key& key, Pending& pending) {
    Message m;
    m.qn = key.first;
    m.cn = key.second;
    m.pnum = pending.pnum;
    // Walking the numbers rather than the map finds the gaps: with pnum 4 and packets 1, 2 and 4,
    // missing is {3} and packets has three entries, so an index into packets is not a PNO.
    for (int n = 1; n <= pending.pnum; ++n) {
        const auto packet = pending.packets.find(n);
        if (packet == pending.packets.end()) m.missing.push_back(n);
        else m.packets.push_back(std::move(packet->second));
    }
    m.duplicates.assign(pending.duplicates.begin(), pending.duplicates.end());
    m.out_of_range.assign(pending.out_of_range.begin(), pending.out_of_range.end());
    m.duplicate_count = pending.duplicate_count;
    m.out_of_range_count = pending.out_of_range_count;
    return m;
}

}  // namespace vantrel::platform
