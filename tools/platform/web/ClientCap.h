// How many connections the web view holds, from one client address and in
// all. A client that opens connections and sends nothing (or a byte at a
// time) holds at most its own share; one past it is closed as it is
// accepted, before it costs a worker, so other addresses are still served.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace vantrel::platform {

class ClientCap {
public:
    ClientCap(std::size_t per_address, std::size_t total) : _per_address(per_address), _total(total) {}

    // Counts a connection from address, or refuses it (nothing counted).
    bool admit(const std::string& address);
    // Ends a connection admit counted.
    void release(const std::string& address);
    std::size_t held() const;
    std::size_t held(const std::string& address) const;

private:
    const std::size_t _per_address;
    const std::size_t _total;
    mutable std::mutex _mutex;
    std::map<std::string, std::size_t> _by_address;  // addresses holding at least one
    std::size_t _held = 0;
};

}  // namespace vantrel::platform
