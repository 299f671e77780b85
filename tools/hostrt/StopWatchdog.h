// Ends the run from a thread of its own when the host thread has not
// finished within a grace period of the stop request: the host thread may be
// inside a script's C call, which no hook interrupts. The take-over (clean
// up the driver object, say what was abandoned, end the process) runs on
// this thread then.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vantrel::host {

class StopWatchdog {
public:
    StopWatchdog(std::chrono::milliseconds grace, std::function<void()> take_over);
    ~StopWatchdog();  // the host thread finished: cancels and joins
    StopWatchdog(const StopWatchdog&) = delete;
    StopWatchdog& operator=(const StopWatchdog&) = delete;

    // The stop was requested now; from any thread, the first call counts.
    void arm();

private:
    void run();

    const std::chrono::milliseconds _grace;
    const std::function<void()> _take_over;
    std::mutex _mutex;
    std::condition_variable _cond;
    std::optional<std::chrono::steady_clock::time_point> _deadline;
    bool _cancelled = false;
    std::thread _thread;
};

}  // namespace vantrel::host
