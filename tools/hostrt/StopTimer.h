// Ends the run at its --duration on a thread of its own, so the deadline
// holds while the host thread is blocked in a driver call (a write to a
// peer that does not read, for one).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tools/hostrt/Inbox.h"

namespace vantrel::host {

class StopTimer {
public:
    // Requests the stop "duration" at `deadline`; a stop that came first
    // keeps its reason.
    StopTimer(Inbox& inbox, std::chrono::steady_clock::time_point deadline);
    ~StopTimer();  // wakes and joins the thread
    StopTimer(const StopTimer&) = delete;
    StopTimer& operator=(const StopTimer&) = delete;

private:
    std::mutex _mutex;
    std::condition_variable _cond;
    bool _cancelled = false;
    std::thread _thread;
};

}  // namespace vantrel::host
