// What the plug-in tests share: the loaded library's three exports, a
// device made through them, stored-configuration bytes, HJ 212 frames and
// a clock that does not really sleep.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/IDeviceCtrl.h"
#include "standin/scriptedlink/ScriptedLink.h"
#include "tests/support/RecordingRtdb.h"

namespace plugintest {

// The exports of the plug-in under test, resolved once with dlopen/dlsym.
struct Exports {
    CreateDeviceCtrlFn create = nullptr;
    GetInterfaceVersionFn version = nullptr;
    DestroyDeviceCtrlFn destroy = nullptr;
};
const Exports& plugin();

constexpr int kInvalidArgument = static_cast<int>(0x80000001u);
constexpr int kNoLink = -2;
constexpr int kNoDatabaseInterface = -3;
constexpr int kNoDeviceData = -6;
constexpr int kNoStatus = 2147483647;

// One driver object as the host makes it: created and given a host version
// (none: no handshake) in the constructor; cleaned up and destroyed in the
// destructor.
class Device {
public:
    explicit Device(IDevRtdbCtrl* db, std::optional<int> host_version = 5, const char* name = "Dev1");
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    IDeviceCtrl* get() const { return _ctrl; }
    IDeviceCtrl* operator->() const { return _ctrl; }
    // Collects one channel with code 0: the status as the host sees it.
    int status() const;

private:
    IDeviceCtrl* _ctrl = nullptr;
};

// Stored configuration: optional version word, the parameters, no rows.
std::vector<unsigned char> config(const std::vector<int>& params, int version_word = -1);
// Configuration with the time parameter t (and nothing else).
inline std::vector<unsigned char> time_config(int t) { return config({t}); }

// A valid frame around a data segment.
std::string frame_around(const std::string& segment);

// Polls cond until it holds or about 10 s passed; true when it held.
bool wait_for(const std::function<bool()>& cond);

// Replaces the host's sleep with a counter for the life of the object, so
// that the 5 ms pacing of every command costs nothing.
class FastSleep {
public:
    FastSleep();
    ~FastSleep();
    static int count();
};

}  // namespace plugintest
