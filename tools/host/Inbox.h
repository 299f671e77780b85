// Where the host thread waits: lines typed by the user and the stop request
// arrive here from other threads, so the host thread sleeps until something
// is due instead of polling.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace hostrt {

class Inbox {
public:
    void PushLine(std::string line);
    void RequestStop(const std::string& reason);  // the first reason wins
    // Waits until a line or a stop request is there, or `until`.
    void WaitUntil(std::chrono::steady_clock::time_point until);
    std::optional<std::string> PopLine();
    std::optional<std::string> StopReason() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::string> m_lines;
    std::optional<std::string> m_stop;
};

}  // namespace hostrt
