// Result codes the driver answers the host with.
#pragma once

constexpr int kOk = 0;
// Null pointer, zero count or length, negative channel, bad type.
constexpr int kInvalidArgument = static_cast<int>(0x80000001u);
// An accessor found no database interface.
constexpr int kNoDatabase = static_cast<int>(0x80000000u);
// The database interface refused the call (host version below 1).
constexpr int kRtdbRefused = static_cast<int>(0x80000002u);
// The driver has no link.
constexpr int kNoLink = -2;
// The driver has no database interface.
constexpr int kNoDatabaseInterface = -3;
// CollectDevData without device data (no successful InitDevice, or after
// CleanupDevice). Commands without device data answer 0 and run nothing.
constexpr int kNoDeviceData = -6;
// An operation could not get the memory or thread it needed; nothing of it
// took effect.
constexpr int kNoResources = static_cast<int>(0x80000003u);

// The device-command dispatcher's codes; a code c below 0 reaches the host
// as the result value -c, and the link object keeps it as its status.
// A queue command could not write one of its output variables.
constexpr int kNotWritten = -4;
// Malformed command text, unknown command or wrong argument count.
constexpr int kMalformedCommand = -5;
// The result value of a command text that has not even the shape of a
// command: what kMalformedCommand becomes, without asking the dispatcher.
constexpr double kMalformedResult = 5.0;
// The result value CollectDevData reports while no command has failed.
constexpr double kNoStatusResult = 2147483647.0;
