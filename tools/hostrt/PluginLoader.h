// Loads a driver plug-in by path and finds its three exports.
#pragma once

#include <stdexcept>
#include <string>

#include "host/IDeviceCtrl.h"

namespace vantrel::host {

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

    CreateDeviceCtrlFn create() const { return _create; }
    GetInterfaceVersionFn interface_version() const { return _version; }
    DestroyDeviceCtrlFn destroy() const { return _destroy; }
    const std::string& path() const { return _path; }

private:
    std::string _path;
    void* _handle = nullptr;
    CreateDeviceCtrlFn _create = nullptr;
    GetInterfaceVersionFn _version = nullptr;
    DestroyDeviceCtrlFn _destroy = nullptr;
};

}  // namespace vantrel::host
