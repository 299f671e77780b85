// Where the host thread waits: lines typed by the user and the stop request
// arrive here from other threads, so the host thread sleeps until something
// is due instead of polling.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel::host {

class Inbox {
public:
    void push_line(std::string line);
    // The end of the user's input. Not a stop request: the lines before it
    // still run as typed ones would, the link still up (a stop cuts writes
    // short); the host thread asks for the stop once they have run.
    void end_input();
    void request_stop(const std::string& reason);  // the first reason wins
    // Called once, on the thread that makes the first stop request (at once
    // when one was made already), so that a call blocked on the host thread
    // can be cut short. Cleared with nullptr before what it uses goes away.
    void on_stop(std::function<void()> observer);
    // Waits until a line, the end of input or a stop request is there, or `until`.
    void wait_until(std::chrono::steady_clock::time_point until);
    std::optional<std::string> pop_line();
    std::optional<std::string> stop_reason() const;
    // True once the input ended and every line before the end was taken.
    bool input_done() const;
    // The same as StopReason().has_value(), without a lock: for checks made
    // thousands of times a second (a running script's budget).
    bool stopping() const { return _stopping.load(std::memory_order_relaxed); }

private:
    mutable std::mutex _mutex;
    std::condition_variable _cond;
    std::deque<std::string> _lines;
    std::optional<std::string> _stop;
    bool _input_ended = false;
    std::atomic<bool> _stopping{false};
    std::function<void()> _on_stop;
    // The observer runs outside m_mutex; this lock keeps OnStop(nullptr)
    // from returning while it still runs.
    std::mutex _observer_mutex;
};

}  // namespace vantrel::host
