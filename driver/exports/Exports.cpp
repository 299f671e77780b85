// The plug-in's three entry points. Everything else in the library is
// hidden (exports.map); nothing thrown inside may reach the host.
#include "driver/device/DevCtrl.h"
#include "host/IDeviceCtrl.h"
#include "hostbridge/DevRtdb.h"

#define VANTREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The interface version this plug-in speaks.
constexpr int kPluginInterfaceVersion = 3;
}  // namespace

VANTREL_EXPORT IDeviceCtrl* CreateDeviceCtrl(const char* deviceName, IDevRtdbCtrl* hostDatabase) {
    try {
        return new CDevCtrl(deviceName, hostDatabase);
    } catch (...) {
        return nullptr;
    }
}

VANTREL_EXPORT int GetInterfaceVersion(int hostVersion, IDeviceCtrl* ctrl) {
    if (ctrl == nullptr) return 1;
    // The host hands back only objects CreateDeviceCtrl made.
    if (CDevRtdb* rtdb = static_cast<CDevCtrl*>(ctrl)->Rtdb()) rtdb->SetVersion(hostVersion);
    return kPluginInterfaceVersion;
}

VANTREL_EXPORT int DestroyDeviceCtrl(IDeviceCtrl* ctrl) {
    if (ctrl == nullptr) return 1;
    delete ctrl;
    return 0;
}
