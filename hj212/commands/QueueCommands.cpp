#include <climits>
#include <mutex>

#include "hj212/commands/CommandHost.h"
#include "hj212/commands/HostVars.h"
#include "hj212/link/Hj212System.h"

namespace HJ {

namespace {
constexpr int kNotWritten = -4;
}

int HJ212_system::_cmd_get_queue_size(const std::vector<std::string>& args) {
    std::size_t size;
    {
        // Only the size read is locked; the host is called after.
        std::lock_guard<std::mutex> lock(_mutex);
        size = _recv_queue.size();
    }
    const int count = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    return set_value_by_name(command_host(*this), args[0], count) ? 0 : kNotWritten;
}

int HJ212_system::_cmd_get_data(const std::vector<std::string>& args) {
    std::string frame;
    int remaining;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        remaining = _pop_recv_string(frame);
    }
    TAVO_DATA& host = command_host(*this);
    // The frame is already out of the queue: a frame variable that cannot
    // be written loses it, and the remaining variable keeps its old value.
    if (!set_value_by_name(host, args[0], frame)) return kNotWritten;
    if (!set_value_by_name(host, args[1], remaining)) return kNotWritten;
    return 0;
}

}  // namespace HJ
