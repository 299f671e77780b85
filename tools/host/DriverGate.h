// The driver object's calls, and the stop that may have to make the last of
// them from another thread: when the host thread does not come back after a
// stop (a script stuck inside one C call), the clean-up cannot wait for it.
// One lock keeps the calls from overlapping; once the gate is closed no call
// reaches the driver object any more.
#pragma once

#include <chrono>
#include <mutex>

namespace vantrel::host {

class DriverGate {
public:
    // Runs `call` (a call on the driver object); `closed` without running it
    // once the gate is closed.
    template <typename F, typename R>
    R run(F call, R closed) {
        std::lock_guard<std::timed_mutex> lock(_mutex);
        if (_closed) return closed;
        return call();
    }

    enum class Closing { Now, Already, Busy };
    // Runs `last` (the clean-up) and closes the gate: Now; Already when it
    // was closed before (nothing run); Busy when a call held the gate past
    // `wait` (nothing run, the gate stays open).
    template <typename F>
    Closing close(F last, std::chrono::milliseconds wait) {
        std::unique_lock<std::timed_mutex> lock(_mutex, std::defer_lock);
        if (!lock.try_lock_for(wait)) return Closing::Busy;
        if (_closed) return Closing::Already;
        _closed = true;
        last();
        return Closing::Now;
    }

private:
    std::timed_mutex _mutex;
    bool _closed = false;
};

}  // namespace vantrel::host
