// The tests' way to the link object's private state: the receive buffer,
// the queue under its mutex, the frame count, the thread and its flags, and
// the receive path without a thread. Declared a friend by the link object;
// defined here only, so the driver itself has no such door.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "hj212/link/Hj212Link.h"

namespace HJ {

struct HJ212_system_test_access {
    static void read_cycle(HJ212_link& s) { s._read_cycle(); }
    static void receive_bytes(HJ212_link& s, const char* bytes, std::size_t len) { s._receive_bytes(bytes, len); }
    // Caller holds mutex(s).
    static int pop_recv_string(HJ212_link& s, std::string& out) { return s._pop_recv_string(out); }

    static const std::string& recv_buffer(HJ212_link& s) { return s._scanner.pending(); }
    static const ScanCounters& scan_counters(HJ212_link& s) { return s._scanner.counters(); }
    static std::deque<std::string>& recv_queue(HJ212_link& s) { return s._recv_queue; }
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
