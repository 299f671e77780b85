/*
 * Passes one call at a time with a flag instead of a held mutex, so waiters can time out and the
 * call itself runs with _mutex free.
 */
#include "tools/hostrt/DriverGate.h"

namespace vantrel::host {

bool DriverGate::enter(std::chrono::milliseconds wait, bool* busy) {
    std::unique_lock<std::mutex> lock(_mutex);
    if (!_free.wait_for(lock, wait, [this] { return !_in_call; })) {
        if (busy) *busy = true;
        return false;
    }
    if (_closed) return false;
    _in_call = true;
    return true;
}

void DriverGate::leave() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _in_call = false;
    }
    _free.notify_all();
}

DriverGate::Closing DriverGate::close(const std::function<void()>& last, std::chrono::milliseconds wait) {
    bool busy = false;
    if (!enter(wait, &busy)) return busy ? Closing::Busy : Closing::Already;
    const Leave leave(*this);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Set while this thread still occupies the gate, so callers already waiting wake after
        // Leave and find it closed.
        _closed = true;
    }
    last();
    return Closing::Now;
}

}  // namespace vantrel::host
