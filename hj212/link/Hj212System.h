// The link engine: one per driver object. Its receive thread drains the
// host's link, cuts and checks HJ 212 frames, keeps the newest ones in a
// bounded queue and publishes the running frame count on channel 0. The
// device commands run on the same object on host threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TAVO_DATA;

namespace HJ {

class HJ212_system {
public:
    HJ212_system() = default;
    ~HJ212_system();
    HJ212_system(const HJ212_system&) = delete;
    HJ212_system& operator=(const HJ212_system&) = delete;

    // Starts the receive thread, which waits until release().
    void start();
    // Sets the start flag under the mutex and wakes the thread.
    void release();
    // The stop protocol: set the stop flag, release a thread that never
    // started, join it. Safe to call twice.
    void stop();

    static void hj212_thread(HJ212_system* self);

    // Caller holds _mutex. -1 on an empty queue (out unchanged); otherwise
    // moves the oldest frame into out and returns how many are left.
    int _pop_recv_string(std::string& out);

    // Parses and runs one device command; 0, -4 or -5.
    int execute_device_cmd(const std::string& command);

    bool _started = false;                  // guarded by _mutex
    std::atomic<bool> _stop{false};
    std::atomic<std::uint32_t> _status{0};  // negated code of the last command
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _cond;
    std::deque<std::string> _recv_queue;    // guarded by _mutex
    std::string _recv_buffer;               // receive thread only
    TAVO_DATA* _host_data = nullptr;
    const std::uint32_t _max_queue_size = 64;
    // Valid frames since construction; unsigned so that it wraps defined.
    std::uint32_t _frame_count = 0;         // receive thread only

    // One read cycle: drain the link, append, scan. Public for tests that
    // drive the receive path without a thread.
    void _read_cycle();
    // Scans bytes behind what is pending, queueing the valid frames; only
    // an unfinished tail stays in the receive buffer.
    void _receive_bytes(const char* bytes, std::size_t len);

private:
    // Scans the receive buffer and drops what is done with.
    void _scan();
    // Scans a span of received bytes, queueing the valid frames; returns
    // where the bytes still to keep begin (the span's size: keep none).
    std::size_t _scan_span(const char* bytes, std::size_t len);
    void _accept_frame(const char* frame, std::size_t len);
    void _publish_count();

    // The five device commands; args are already counted by the dispatcher.
    int _cmd_make_protocol(const std::vector<std::string>& args);
    int _cmd_send(const std::vector<std::string>& args);
    int _cmd_get_value(const std::vector<std::string>& args);
    int _cmd_get_queue_size(const std::vector<std::string>& args);
    int _cmd_get_data(const std::vector<std::string>& args);

    // Fills a data-segment template with the values of host variables.
    std::string _write_make_frame(const std::string& text);

    std::string _spare;            // storage of the last frame dropped from a full queue
};

}  // namespace HJ
