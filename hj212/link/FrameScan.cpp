// The frame scan: cuts frames out of the received bytes, checks them and
// queues the valid ones.
//
// Each call scans the buffer in place and compacts it once at the end, so
// every byte is touched a bounded number of times whatever the burst size.
// When nothing is pending the new bytes are scanned where they are and only
// the unfinished tail is copied.
#include <utility>

#include "hj212/frame/FindPair.h"
#include "hj212/frame/Frame.h"
#include "hj212/link/Hj212Link.h"

namespace HJ {

namespace {

// The largest frame the check accepts: "##", four length digits, 9999 data
// bytes, the CRC and CR LF. A candidate still waiting for its line end is
// kept while it could become such a frame, wherever TCP cut it.
constexpr std::size_t kMaxPending = 10011;

// Where the bytes to keep begin when the candidate at start has no line end
// yet among the n bytes: start, or past it once it grew too long.
std::size_t keep_pending(const char* p, std::size_t start, std::size_t n) {
    if (n - start <= kMaxPending) return start;
    // Too long to become a frame. Like a failed candidate it only gives way
    // to the next "##" inside it, so a frame that began in the junk is kept.
    // No "\r\n" follows start, so each later "##" is given up the same way
    // until one lies within kMaxPending of the end: search from there.
    const std::size_t from = n - kMaxPending > start + 1 ? n - kMaxPending : start + 1;
    const std::size_t next = find_pair(p, from, n, '#', '#');
    if (next != kNoPair) return next;
    // A final "#" may be the first half of a "##" still on its way.
    return p[n - 1] == '#' ? n - 1 : n;
}

}  // namespace

void HJ212_link::_receive_bytes(const char* bytes, std::size_t len) {
    if (bytes == nullptr || len == 0) return;
    if (_recv_buffer.empty()) {
        const std::size_t keep = _scan_span(bytes, len);
        _recv_buffer.assign(bytes + keep, len - keep);
        return;
    }
    _recv_buffer.append(bytes, len);
    _scan();
}

void HJ212_link::_scan() { _recv_buffer.erase(0, _scan_span(_recv_buffer.data(), _recv_buffer.size())); }

std::size_t HJ212_link::_scan_span(const char* p, std::size_t n) {
    std::size_t pos = 0;
    // The line end of the candidate that just failed: a later "##" inside it
    // ends at the same "\r\n", so it is not searched for again.
    std::size_t known_cr = kNoPair;
    for (;;) {
        const std::size_t start = find_pair(p, pos, n, '#', '#');
        if (start == kNoPair) {
            // A final "#" may be the first half of a "##" still on its way.
            return (n > pos && p[n - 1] == '#') ? n - 1 : n;
        }
        const std::size_t cr = known_cr != kNoPair ? known_cr : find_pair(p, start + 2, n, '\r', '\n');
        known_cr = kNoPair;
        if (cr == kNoPair) return keep_pending(p, start, n);
        const std::size_t end = cr + 2;
        if (check_frame(p + start, end - start)) {
            _accept_frame(p + start, end - start);
            pos = end;
            continue;
        }
        // A stray "##" must not take a valid frame that begins inside its
        // candidate down with it: rescan from the next "##" in the candidate.
        const std::size_t next = find_pair(p, start + 1, end, '#', '#');
        if (next != kNoPair) {
            pos = next;
            known_cr = cr;
        } else {
            pos = end;
        }
    }
}

void HJ212_link::_accept_frame(const char* frame, std::size_t len) {
    // Copied outside the lock into the storage of the last dropped frame, so
    // a full queue costs no allocation per frame.
    _spare.assign(frame, len);
    std::string dropped;
    {
        MutexLock lock(_mutex);
        if (_recv_queue.size() >= _max_queue_size) _pop_recv_string(dropped);
        _recv_queue.push_back(std::move(_spare));
    }
    _spare.clear();
    _spare.swap(dropped);
    ++_frame_count;
    _publish_count();
}

}  // namespace HJ
