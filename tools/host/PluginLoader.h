// Loads a driver plug-in by path and finds its three exports.
#pragma once

#include <stdexcept>
#include <string>

#include "host/IDeviceCtrl.h"

namespace hostrt {

struct PluginError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PluginLoader {
public:
    // dlopen (symbols resolved now, kept local) and dlsym of the exports;
    // throws PluginError with dlerror's text.
    explicit PluginLoader(const std::string& path);
    ~PluginLoader();  // dlclose
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    CreateDeviceCtrlFn create() const { return m_create; }
    GetInterfaceVersionFn interfaceVersion() const { return m_version; }
    DestroyDeviceCtrlFn destroy() const { return m_destroy; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    void* m_handle = nullptr;
    CreateDeviceCtrlFn m_create = nullptr;
    GetInterfaceVersionFn m_version = nullptr;
    DestroyDeviceCtrlFn m_destroy = nullptr;
};

}  // namespace hostrt
