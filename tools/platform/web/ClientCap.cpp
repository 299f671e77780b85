/*
 * Keeps a total and a count per address under one mutex, the total being the sum of the map's
 * entries. An admit that returned true needs exactly one release with the same address, which
 * lowers both.
 */
#include "tools/platform/web/ClientCap.h"

namespace vantrel::platform {

bool ClientCap::admit(const std::string& address) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_held >= _total) return false;
    std::size_t& mine = _by_address[address];
    if (mine >= _per_address) {
        // With a share of 0 the lookup above has just created this entry; erasing it keeps zero
        // counts out of the map.
        if (mine == 0) _by_address.erase(address);
        return false;
    }
    ++mine;
    ++_held;
    return true;
}

void ClientCap::release(const std::string& address) {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _by_address.find(address);
    if (it == _by_address.end()) return;
    --_held;
    if (--it->second == 0) _by_address.erase(it);
}

std::size_t ClientCap::held() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _held;
}

std::size_t ClientCap::held(const std::string& address) const {
    std::lock_guard<std::mutex> lock(_mutex);
    const auto it = _by_address.find(address);
    return it == _by_address.end() ? 0 : it->second;
}

}  // namespace vantrel::platform
