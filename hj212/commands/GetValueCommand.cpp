#include "hj212/commands/CommandHost.h"
#include "hj212/commands/Hj212System.h"
#include "hj212/commands/HostVars.h"
#include "hj212/commands/PickValue.h"

namespace HJ {

int HJ212_system::_cmd_get_value(const std::vector<std::string>& args) {
    TAVO_DATA& host = command_host(_host_data);
    std::string source;
    std::string key;
    get_value_by_name(host, args[0], source);
    get_value_by_name(host, args[1], key);

    std::string value;
    const bool found = pick_value(source, key, value);  // value stays empty when not found
    // The outcome is in the two variables; their writes are not checked.
    set_value_by_name(host, args[2], value);
    set_value_by_name(host, args[3], found ? 0 : -1);
    return 0;
}

}  // namespace HJ
