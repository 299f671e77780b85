// Test control over the stand-in timing functions.
//
// Not part of the runtime: only tests and tools include it. A fake clock lets
// a test decide how many ticks a call seems to take, and counts the sleeps.
#pragma once

#include "host/HostApi.h"

extern "C" {
// Installs a fake tick source (null restores the real clock) and an
// optional sleep observer that replaces the real sleep (null sleeps for real).
typedef unsigned (*HostTickSource)(void);
typedef void (*HostSleepObserver)(int milliseconds, int reserved);
HOST_API void HostClock_Override(HostTickSource ticks, HostSleepObserver sleeper);
}
