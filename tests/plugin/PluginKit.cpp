/*
 * Loads the plug-in library once per process and gives tests the means to drive it. A Device uses
 * the shared export table for creation, handshake and destruction, and calls the driver object
 * directly in between. Configuration bytes and frames are built here without calling the plug-in,
 * so test input does not depend on the code under test.
 */
#include "tests/plugin/PluginKit.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "standin/hosttools/HostClock.h"

namespace plugintest {

const Exports& plugin() {
    // A function-local static, so the load runs on first use and just once, even with several
    // threads. Failure aborts, so callers can use the three pointers unchecked.
    static const Exports exports = [] {
        Exports e;
        // Never closed: the receive threads of a failed test may outlive it.
        void* lib = dlopen(VANTREL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", VANTREL_PLUGIN_PATH, dlerror());
            std::abort();
        }
        e.create = reinterpret_cast<CreateDeviceCtrlFn>(dlsym(lib, "CreateDeviceCtrl"));
        e.version = reinterpret_cast<GetInterfaceVersionFn>(dlsym(lib, "GetInterfaceVersion"));
        e.destroy = reinterpret_cast<DestroyDeviceCtrlFn>(dlsym(lib, "DestroyDeviceCtrl"));
        if (!e.create || !e.version || !e.destroy) {
            std::fprintf(stderr, "missing exports in %s\n", VANTREL_PLUGIN_PATH);
            std::abort();
        }
        return e;
    }();
    return exports;
}

Device::Device(IDevRtdbCtrl* db, std::optional<int> host_version, const char* name) {
    _ctrl = plugin().create(name, db);
    if (_ctrl != nullptr && host_version) plugin().version(*host_version, _ctrl);
}

Device::~Device() {
    // Creation may have returned null; then there is nothing to clean up or destroy.
    if (_ctrl == nullptr) return;
    _ctrl->CleanupDevice();
    plugin().destroy(_ctrl);
}

int Device::status() const {
    const int codes[1] = {0};
    return _ctrl->CollectDevData(codes, 1);
}

namespace {
void put_int(std::vector<unsigned char>& out, int value) {
    const unsigned u = static_cast<unsigned>(value);
    // Lowest byte first whatever the machine: 1000 becomes E8 03 00 00.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(u >> shift));
}

// The HJ 212-2017 CRC, written independently of the driver's.
unsigned crc(const std::string& bytes) {
    unsigned reg = 0xFFFF;
    for (unsigned char b : bytes) {
        // Only the high byte of the register survives here, unlike in the Modbus CRC, which shares
        // the polynomial A001 but keeps both.
        reg = (reg >> 8) ^ b;
        for (int i = 0; i < 8; ++i) {
            const bool low = (reg & 1u) != 0;
            reg >>= 1;
            if (low) reg ^= 0xA001;
        }
    }
    return reg & 0xFFFF;
}

std::atomic<int> g_sleeps{0};
void count_sleep(int, int) { g_sleeps.fetch_add(1); }
}  // namespace

std::vector<unsigned char> config(const std::vector<int>& params, int version_word) {
    std::vector<unsigned char> out;
    // A negative version word means none is written, and the parameter count comes first.
    if (version_word >= 0) {
        out.push_back(static_cast<unsigned char>(version_word & 0xFF));
        out.push_back(static_cast<unsigned char>((version_word >> 8) & 0xFF));
    }
    put_int(out, static_cast<int>(params.size()));
    for (int p : params) put_int(out, p);
    put_int(out, 0);  // rows
    return out;
}

std::string frame_around(const std::string& segment) {
    char head[16];
    char tail[16];
    // Length and CRC cover the segment alone: the 13 bytes of ST=32;CN=2011 give ##0013.
    std::snprintf(head, sizeof head, "##%04d", static_cast<int>(segment.size()));
    std::snprintf(tail, sizeof tail, "%04X\r\n", crc(segment));
    return head + segment + tail;
}

bool wait_for(const std::function<bool()>& cond) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

FastSleep::FastSleep() { HostClock_Override(nullptr, &count_sleep); }
FastSleep::~FastSleep() { HostClock_Override(nullptr, nullptr); }
// The total is never reset between objects, so compare two readings.
int FastSleep::count() { return g_sleeps.load(); }

}  // namespace plugintest
