// The driver object's calls, and the stop that may have to make the last of
// them from another thread: when the host thread does not come back after a
// stop (a script stuck inside one C call), the clean-up cannot wait for it.
// One call at a time passes; once the gate is closed no call reaches the
// driver object any more.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace vantrel::host {

class DriverGate {
public:
    // Runs `call` (a call on the driver object) once no other call is in
    // progress; `closed` without running it once the gate is closed.
    template <typename F, typename R>
    R run(F call, R closed) {
        if (!enter(std::chrono::hours(1))) return closed;
        const Leave leave(*this);
        return call();
    }

    enum class Closing { Now, Already, Busy };
    // Runs `last` (the clean-up) and closes the gate: Now; Already when it
    // was closed before (nothing run); Busy when a call held the gate past
    // `wait` (nothing run, the gate stays open).
    Closing close(const std::function<void()>& last, std::chrono::milliseconds wait);

private:
    // False when closed, or (for close) when a call is in progress past `wait`.
    bool enter(std::chrono::milliseconds wait, bool* busy = nullptr);
    void leave();
    class Leave {
    public:
        explicit Leave(DriverGate& gate) : _gate(gate) {}
        ~Leave() { _gate.leave(); }
        Leave(const Leave&) = delete;
        Leave& operator=(const Leave&) = delete;

    private:
        DriverGate& _gate;
    };

    std::mutex _mutex;
    std::condition_variable _free;
    bool _in_call = false;
    bool _closed = false;
};

}  // namespace vantrel::host
