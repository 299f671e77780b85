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

namespace hostrt {

class Inbox {
public:
    void PushLine(std::string line);
    // The end of the user's input. Not a stop request: the lines before it
    // still run as typed ones would, the link still up (a stop cuts writes
    // short); the host thread asks for the stop once they have run.
    void EndInput();
    void RequestStop(const std::string& reason);  // the first reason wins
    // Called once, on the thread that makes the first stop request (at once
    // when one was made already), so that a call blocked on the host thread
    // can be cut short. Cleared with nullptr before what it uses goes away.
    void OnStop(std::function<void()> observer);
    // Waits until a line, the end of input or a stop request is there, or `until`.
    void WaitUntil(std::chrono::steady_clock::time_point until);
    std::optional<std::string> PopLine();
    std::optional<std::string> StopReason() const;
    // True once the input ended and every line before the end was taken.
    bool InputDone() const;
    // The same as StopReason().has_value(), without a lock: for checks made
    // thousands of times a second (a running script's budget).
    bool Stopping() const { return m_stopping.load(std::memory_order_relaxed); }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::string> m_lines;
    std::optional<std::string> m_stop;
    bool m_inputEnded = false;
    std::atomic<bool> m_stopping{false};
    std::function<void()> m_onStop;
    // The observer runs outside m_mutex; this lock keeps OnStop(nullptr)
    // from returning while it still runs.
    std::mutex m_observerMutex;
};

}  // namespace hostrt
