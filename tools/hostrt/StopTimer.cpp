/*
 * Runs a thread that sleeps until the deadline or until the destructor sets the cancel flag, and
 * requests the stop only when the deadline came first.
 */
#include "tools/hostrt/StopTimer.h"

namespace vantrel::host {

StopTimer::StopTimer(Inbox& inbox, std::chrono::steady_clock::time_point deadline)
    : _thread([this, &inbox, deadline] {
          std::unique_lock<std::mutex> lock(_mutex);
          if (!_cond.wait_until(lock, deadline, [this] { return _cancelled; })) inbox.request_stop("duration");
      }) {}

StopTimer::~StopTimer() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _cancelled = true;
    }
    _cond.notify_all();
    _thread.join();
}

}  // namespace vantrel::host
