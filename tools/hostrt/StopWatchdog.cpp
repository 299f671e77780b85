/*
 * Sleeps on its own thread until arm() sets a deadline, then until that deadline passes or the
 * destructor cancels; only a deadline that passes uncancelled runs the take-over.
 */
#include "tools/hostrt/StopWatchdog.h"

namespace vantrel::host {

StopWatchdog::StopWatchdog(std::chrono::milliseconds grace, std::function<void()> take_over)
    : _grace(grace), _take_over(std::move(take_over)), _thread(&StopWatchdog::run, this) {}

StopWatchdog::~StopWatchdog() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _cancelled = true;
    }
    _cond.notify_all();
    _thread.join();
}

void StopWatchdog::arm() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_deadline) return;
        _deadline = std::chrono::steady_clock::now() + _grace;
    }
    _cond.notify_all();
}

void StopWatchdog::run() {
    std::unique_lock<std::mutex> lock(_mutex);
    _cond.wait(lock, [this] { return _cancelled || _deadline.has_value(); });
    if (_cancelled) return;
    if (_cond.wait_until(lock, *_deadline, [this] { return _cancelled; })) return;
    lock.unlock();
    // Called with the mutex released, so a late arm() from another thread returns instead of
    // blocking for as long as the take-over runs.
    _take_over();
}

}  // namespace vantrel::host
