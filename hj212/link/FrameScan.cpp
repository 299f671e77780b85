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
#include "hj212/link/Hj212System.h"

namespace HJ {

namespace {

// An unterminated candidate this long from its "##" is given up.
constexpr std::size_t kMaxPending = 4096;

}  // namespace

void HJ212_system::_receive_bytes(const char* bytes, std::size_t len) {
    if (bytes == nullptr || len == 0) return;
    if (_recv_buffer.empty()) {
        const std::size_t keep = _scan_span(bytes, len);
        _recv_buffer.assign(bytes + keep, len - keep);
        return;
    }
    _recv_buffer.append(bytes, len);
    _scan();
}

void HJ212_system::_scan() { _recv_buffer.erase(0, _scan_span(_recv_buffer.data(), _recv_buffer.size())); }

std::size_t HJ212_system::_scan_span(const char* p, std::size_t n) {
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
        if (cr == kNoPair) return (n - start >= kMaxPending) ? n : start;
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

void HJ212_system::_accept_frame(const char* frame, std::size_t len) {
    // Copied outside the lock into the storage of the last dropped frame, so
    // a full queue costs no allocation per frame.
    _spare.assign(frame, len);
    std::string dropped;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_recv_queue.size() >= _max_queue_size) _pop_recv_string(dropped);
        _recv_queue.push_back(std::move(_spare));
    }
    _spare.clear();
    _spare.swap(dropped);
    ++_frame_count;
    _publish_count();
}

}  // namespace HJ
