// The tests' way to the link object's private state: the receive buffer,
// the queue under its mutex, the frame count, the thread and its flags, and
// the receive path without a thread. Declared a friend by the link object;
// defined here only, so the driver itself has no such door.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string>

#include "hj212/link/Hj212Link.h"

namespace HJ {

// The link's queue as the tests read it, oldest first: iterated, compared
// with or copied to a deque, cleared. Caller holds the link's mutex.
class QueueView {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;
        Iterator(const FrameRing& ring, std::size_t i) : _ring(&ring), _i(i) {}
        reference operator*() const { return _ring->at(_i); }
        pointer operator->() const { return &_ring->at(_i); }
        Iterator& operator++() {
            ++_i;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++_i;
            return before;
        }
        bool operator==(const Iterator& o) const { return _ring == o._ring && _i == o._i; }
        bool operator!=(const Iterator& o) const { return !(*this == o); }

    private:
        const FrameRing* _ring;
        std::size_t _i;
    };

    explicit QueueView(FrameRing& ring) : _ring(ring) {}
    Iterator begin() const { return Iterator(_ring, 0); }
    Iterator end() const { return Iterator(_ring, _ring.size()); }
    std::size_t size() const { return _ring.size(); }
    bool empty() const { return _ring.empty(); }
    const std::string& front() const { return _ring.at(0); }
    const std::string& back() const { return _ring.at(_ring.size() - 1); }
    void clear() { _ring.clear(); }
    operator std::deque<std::string>() const { return std::deque<std::string>(begin(), end()); }
    bool operator==(const std::deque<std::string>& other) const {
        return size() == other.size() && std::equal(begin(), end(), other.begin());
    }
    bool operator!=(const std::deque<std::string>& other) const { return !(*this == other); }

private:
    FrameRing& _ring;
};

struct HJ212_system_test_access {
    static void read_cycle(HJ212_link& s) { s._read_cycle(); }
    static void receive_bytes(HJ212_link& s, const char* bytes, std::size_t len) { s._receive_bytes(bytes, len); }
    // Caller holds mutex(s).
    static int pop_recv_string(HJ212_link& s, std::string& out) { return s._pop_recv_string(out); }

    static const std::string& recv_buffer(HJ212_link& s) { return s._scanner.pending(); }
    static const ScanCounters& scan_counters(HJ212_link& s) { return s._scanner.counters(); }
    static QueueView recv_queue(HJ212_link& s) { return QueueView(s._recv_queue); }
    static Mutex& mutex(HJ212_link& s) { return s._mutex; }
    static std::uint32_t& frame_count(HJ212_link& s) { return s._frame_count; }
    static std::atomic<std::uint32_t>& status(HJ212_link& s) { return s._status; }
    static bool& started(HJ212_link& s) { return s._started; }
    static Thread& thread(HJ212_link& s) { return s._thread; }
};

}  // namespace HJ

namespace vantrel::testsupport {
using LinkAccess = HJ::HJ212_system_test_access;
}
