#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tools/hostrt/DriverGate.h"
#include "tools/hostrt/StopWatchdog.h"

namespace {

using std::chrono::milliseconds;
using vantrel::host::DriverGate;
using vantrel::host::StopWatchdog;

// The take-over runs only when the host thread has not finished within the
// grace of an armed stop; a host thread that finishes in time cancels it.
TEST(StopWatchdog, TakesOverOnlyWhenTheHostThreadDoesNotFinishInTime) {
    struct Row {
        const char* name;
        bool arm;
        milliseconds finish_after;  // when the host thread finishes
        bool takes_over;
    } rows[] = {
        {"no stop", false, milliseconds(400), false},
        {"finished within the grace", true, milliseconds(50), false},
        {"still busy after the grace", true, milliseconds(600), true},
    };
    const milliseconds grace(200);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<bool> took_over{false};
        // 32 bits: an ARMv5 target has no lock-free 64-bit atomics without libatomic.
        std::atomic<int> after_ms{-1};
        const auto armed = std::chrono::steady_clock::now();
        {
            StopWatchdog watchdog(grace, [&] {
                after_ms = static_cast<int>(
                    std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - armed).count());
                took_over = true;
            });
            if (row.arm) {
                watchdog.arm();
                watchdog.arm();  // a later request keeps the first deadline
            }
            std::this_thread::sleep_for(row.finish_after);
        }
        EXPECT_EQ(took_over.load(), row.takes_over);
        if (row.takes_over) {
            EXPECT_GE(after_ms.load(), grace.count());
        }
    }
}

// Calls pass until the gate closes; the clean-up runs once, and not while a
// call holds the gate.
TEST(DriverGate, RunsCallsUntilClosedAndCleansUpOnce) {
    DriverGate gate;
    int cleanups = 0;
    EXPECT_EQ(gate.run([] { return 7; }, -1), 7);

    std::atomic<bool> in_call{false};
    std::thread caller([&] {
        gate.run(
            [&] {
                in_call = true;
                std::this_thread::sleep_for(milliseconds(300));
                return 0;
            },
            -1);
    });
    while (!in_call) std::this_thread::yield();
    EXPECT_EQ(gate.close([&] { ++cleanups; }, milliseconds(20)), DriverGate::Closing::Busy);
    EXPECT_EQ(cleanups, 0);
    caller.join();

    EXPECT_EQ(gate.close([&] { ++cleanups; }, milliseconds(20)), DriverGate::Closing::Now);
    EXPECT_EQ(gate.close([&] { ++cleanups; }, milliseconds(20)), DriverGate::Closing::Already);
    EXPECT_EQ(cleanups, 1);
    bool ran = false;
    EXPECT_EQ(gate.run(
                  [&] {
                      ran = true;
                      return 7;
                  },
                  -1),
              -1);
    EXPECT_FALSE(ran) << "no call reaches the driver once the gate is closed";
}

}  // namespace
