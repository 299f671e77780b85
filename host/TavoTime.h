// Timing functions of the runtime's tool library (libhosttools).
#pragma once

#include "host/HostApi.h"

extern "C" {
// Millisecond tick count; only differences of two readings mean anything
// (unsigned 32-bit, it wraps).
HOST_API unsigned Tavo_GetTickCount(void);
// Pauses the calling thread; the plug-in calls it as Tavo_Sleep(5, 0).
HOST_API void Tavo_Sleep(int milliseconds, int reserved);
}
