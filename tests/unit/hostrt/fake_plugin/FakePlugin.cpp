// A plug-in with the three exports that records every call the host makes
// into the host variable "Calls", so tests see the host's calling order
// through the database the host gave it. A device named "refuse" is not
// created; the command Sleep(ms) holds the call that long.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/ICommunication.h"
#include "host/IDevRtdbCtrl.h"
#include "host/IDeviceCtrl.h"

namespace {

class FakeCtrl final : public IDeviceCtrl {
public:
    explicit FakeCtrl(IDevRtdbCtrl* db) : _db(db) {}

    void log(const std::string& entry) {
        std::string calls;
        _db->GetValueByName("Calls", calls);
        calls += entry + ";";
        _db->SetValueByName("Calls", calls);
    }

    int InitDevice(const unsigned char* data, int length) override {
        std::string hex;
        for (int i = 0; i < length; ++i) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", data[i]);
            hex += b;
        }
        _db->SetValueByName("Stored", hex);
        log("InitDevice");
        return 0;
    }
    int CleanupDevice() override {
        log("CleanupDevice");
        return 0;
    }
    int CollectDevData(const int* codes, int count) override {
        std::string entry = "Collect(";
        for (int i = 0; i < count; ++i) entry += (i ? "," : "") + std::to_string(codes[i]);
        // Only the first cycle is logged, or the log would grow with time.
        if (!_collected) log(entry + ")");
        _collected = true;
        return 2147483647;
    }
    int DevIOCtrl(const char* command) override {
        log(std::string("Dev:") + command);
        if (std::strncmp(command, "Send(", 5) == 0 && _comm) {
            std::string text(command + 5);
            text = text.substr(0, text.find(')'));
            int n = static_cast<int>(text.size());
            return _comm->WriteData(reinterpret_cast<const unsigned char*>(text.data()), &n, 5) ? 0 : 4;
        }
        // A driver call that does not come back in time: Sleep(ms).
        if (std::strncmp(command, "Sleep(", 6) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(command + 6)));
        return std::strcmp(command, "Bad()") == 0 ? 5 : 0;
    }
    int WriteChannel(int, DATATYPE, void*) override { return 0; }
    int UpdataCommunication(ICommunication* comm) override {
        _comm = comm;
        log("Updata:" + std::to_string(comm->GetCommType()));
        return 0;
    }
    int ChannelRefChange(const int*, int) override { return 0; }
    int SetChannelAddress(int, int) override { return 0; }

private:
    IDevRtdbCtrl* _db;
    ICommunication* _comm = nullptr;
    bool _collected = false;
};

}  // namespace

extern "C" {

IDeviceCtrl* CreateDeviceCtrl(const char* device_name, IDevRtdbCtrl* db) {
    if (std::strcmp(device_name, "refuse") == 0) return nullptr;
    auto* ctrl = new FakeCtrl(db);
    ctrl->log(std::string("Create:") + device_name);
    return ctrl;
}

int GetInterfaceVersion(int host_version, IDeviceCtrl* ctrl) {
    if (!ctrl) return 1;
    static_cast<FakeCtrl*>(ctrl)->log("Version:" + std::to_string(host_version));
    return 3;
}

int DestroyDeviceCtrl(IDeviceCtrl* ctrl) {
    if (!ctrl) return 1;
    static_cast<FakeCtrl*>(ctrl)->log("Destroy");
    delete ctrl;
    return 0;
}
}
