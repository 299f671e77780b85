#include <climits>

#include "hj212/commands/CommandHost.h"
#include "hj212/commands/Hj212System.h"
#include "hj212/commands/HostVars.h"
#include "hostbridge/ResultCodes.h"

namespace HJ {

int HJ212_system::_cmd_get_queue_size(const std::vector<std::string>& args) {
    // Only the size read is locked; the host is called after.
    const std::size_t size = queue_size();
    const int count = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    return set_value_by_name(command_host(_host_data), args[0], count) ? 0 : kNotWritten;
}

int HJ212_system::_cmd_get_data(const std::vector<std::string>& args) {
    std::string frame;
    const int remaining = take_frame(frame);
    TAVO_DATA& host = command_host(_host_data);
    // The frame is already out of the queue: a frame variable that cannot
    // be written loses it, and the remaining variable keeps its old value.
    if (!set_value_by_name(host, args[0], frame)) return kNotWritten;
    if (!set_value_by_name(host, args[1], remaining)) return kNotWritten;
    return 0;
}

}  // namespace HJ
