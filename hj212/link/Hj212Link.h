// The receive engine of the link object: one per driver object. Its receive
// thread drains the host's link, cuts and checks HJ 212 frames, keeps the
// newest ones in a bounded queue and publishes the running frame count on
// channel 0. The device commands (HJ212_system, one floor up) build on it
// through its public operations and the few protected members below.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "hj212/link/FrameRing.h"
#include "hj212/link/PosixThread.h"

#include "hj212/frame/FrameScanner.h"
#include "hj212/frame/Sm4.h"

struct TAVO_DATA;

namespace HJ {

// Defined by the tests alone: their way to the private state.
struct HJ212_system_test_access;

// What the receive thread did with the bytes it read, as of its last scan.
struct ReceiveCounters {
    ScanCounters scan;
    std::uint64_t dropped = 0;  // frames dropped from a full queue for a newer one
};

class HJ212_link {
public:
    HJ212_link();
    ~HJ212_link();
    HJ212_link(const HJ212_link&) = delete;
    HJ212_link& operator=(const HJ212_link&) = delete;

    // The driver's record the thread and the commands work through; set
    // before start(). Null: a detached object (no database, no link).
    void set_host_data(TAVO_DATA* data) { _host_data = data; }

    // Starts the receive thread, which waits until release(). Throws
    // std::bad_alloc when the system gives no thread (the caller answers a
    // lack of threads and of memory alike).
    void start();
    // Sets the start flag under the mutex and wakes the thread.
    void release();
    // The stop protocol: set the stop flag, release a thread that never
    // started, join it. Safe to call twice.
    void stop();
    // Whether the start flag is set (read under the mutex).
    bool started();

    // The negated code of the last device command; 0 after a success.
    std::uint32_t status() const { return _status.load(); }

    // Frames in the queue (read under the mutex).
    std::size_t queue_size();
    // Takes the oldest frame under the mutex: what _pop_recv_string answers.
    int take_frame(std::string& out);
    // A copy of the receive counters, taken under the mutex; the receive
    // thread updates it after each scan.
    ReceiveCounters receive_counters();

    // The SM4 key the receive path tries on a frame whose CRC fails, and
    // with which it cuts frames by their length field (null: no key, the
    // plain receive path). Any thread; the receive thread takes it up at
    // its next frame.
    void set_receive_key(const unsigned char* key);

private:
    friend struct HJ212_system_test_access;

    static void hj212_thread(void* self);

    // Caller holds _mutex. -1 on an empty queue (out unchanged); otherwise
    // moves the oldest frame into out and returns how many are left.
    int _pop_recv_string(std::string& out);

    // One read cycle: drain the link, append, scan.
    void _read_cycle();
    // Scans bytes behind what is pending, queueing the valid frames; only
    // an unfinished tail stays in the receive buffer.
    void _receive_bytes(const char* bytes, std::size_t len) {
        _scanner.feed(bytes, len);
        _publish_counters();
    }
    void _accept_frame(const char* frame, std::size_t len);
    void _publish_count();
    // Copies the scanner's counters under the mutex for receive_counters().
    void _publish_counters();

    // The fields in the order the link object has always had them; the two
    // protected ones are what the device commands write and read.
    bool _started = false;  // guarded by _mutex
    std::atomic<bool> _stop{false};

protected:
    std::atomic<std::uint32_t> _status{0};  // negated code of the last command

private:
    Thread _thread;
    Mutex _mutex;
    Condition _cond;
    FrameRing _recv_queue;      // guarded by _mutex
    ReceiveCounters _counters;  // guarded by _mutex

    // What the scanner finds goes to the queue; the rest is dropped unseen.
    // A member rather than a base, so the link object stays without a vtable.
    struct Receiver final : FrameSink {
        explicit Receiver(HJ212_link& link) : _link(link) {}
        void on_frame(const char* frame, std::size_t len) override { _link._accept_frame(frame, len); }
        HJ212_link& _link;
    };
    Receiver _receiver{*this};

    // The keyed check on the receive thread, with its copy of the key.
    struct KeyedCheck final : FrameDecrypter {
        explicit KeyedCheck(HJ212_link& link) : _link(link) {}
        bool active() override;
        bool decrypt(const char* candidate, std::size_t len, std::string& plain) override;
        HJ212_link& _link;
        std::uint32_t _generation = 0;  // of the key below
        bool _has_key = false;
        Sm4 _cipher{kNoKey};
        static const unsigned char kNoKey[Sm4::kKeySize];
    };
    KeyedCheck _keyed{*this};
    FrameScanner _scanner{_receiver};  // receive thread only; holds the receive buffer

    // The key handed over by set_receive_key, guarded by _mutex; the
    // generation tells the receive thread to take it up without the lock.
    unsigned char _next_key[Sm4::kKeySize] = {};
    bool _next_has_key = false;
    std::atomic<std::uint32_t> _key_generation{0};

protected:
    TAVO_DATA* _host_data = nullptr;

private:
    // Valid frames since construction; unsigned so that it wraps defined.
    std::uint32_t _frame_count = 0;  // receive thread only
    std::uint64_t _dropped = 0;      // frames dropped from a full queue; receive thread only
};

}  // namespace HJ
