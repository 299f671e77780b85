// Stand-in for the runtime's timing functions (libhosttools).
#include "standin/hosttools/HostClock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "host/TavoTime.h"

namespace {
std::atomic<HostTickSource> g_ticks{nullptr};
std::atomic<HostSleepObserver> g_sleeper{nullptr};
}  // namespace

extern "C" unsigned Tavo_GetTickCount(void) {
    // Loads the pointer once, so that an override from another thread cannot clear it between the
    // test and the call.
    if (HostTickSource ticks = g_ticks.load()) return ticks();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast wraps the count: with a 32-bit unsigned it restarts from 0 after 4294967296 ms,
    // about 49.7 days.
    return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

extern "C" void Tavo_Sleep(int milliseconds, int reserved) {
    if (HostSleepObserver sleeper = g_sleeper.load()) {
        sleeper(milliseconds, reserved);
        return;
    }
    // Zero or a negative time returns at once.
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

extern "C" void HostClock_Override(HostTickSource ticks, HostSleepObserver sleeper) {
    g_ticks.store(ticks);
    g_sleeper.store(sleeper);
}
