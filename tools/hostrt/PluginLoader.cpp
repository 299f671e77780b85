#include "tools/hostrt/PluginLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace vantrel::host {

namespace {

std::string last_dl_error() {
    const char* e = dlerror();
    return e ? e : "unknown error";
}

template <class Fn>
Fn find_export(void* handle, const char* name, const std::string& path) {
    dlerror();
    void* sym = dlsym(handle, name);
    if (!sym) throw PluginError(path + ": no export " + name + " (" + last_dl_error() + ")");
    return reinterpret_cast<Fn>(sym);
}

}  // namespace

PluginLoader::PluginLoader(const std::string& path) : _path(path) {
    // A path without "/" would make dlopen search the library path: a plug-in
    // given as "libx.so" in the current folder must be the one loaded.
    const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
    // dlopen would block on a FIFO until a writer comes, and read a device.
    struct stat st {};
    if (::stat(where.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw PluginError("cannot load plug-in " + path + ": not a regular file");
    _handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!_handle) throw PluginError("cannot load plug-in " + path + ": " + last_dl_error());
    try {
        _create = find_export<CreateDeviceCtrlFn>(_handle, "CreateDeviceCtrl", path);
        _version = find_export<GetInterfaceVersionFn>(_handle, "GetInterfaceVersion", path);
        _destroy = find_export<DestroyDeviceCtrlFn>(_handle, "DestroyDeviceCtrl", path);
    } catch (...) {
        dlclose(_handle);
        throw;
    }
}

PluginLoader::~PluginLoader() {
    if (_handle) dlclose(_handle);
}

}  // namespace vantrel::host
