/*
 * Fills the template read for the first argument through _write_make_frame and stores the result
 * under the second, adding no length field or CRC.
 */
#include "hj212/commands/CommandHost.h"
#include "hj212/commands/Hj212System.h"
#include "hj212/commands/HostVars.h"

namespace HJ {

int HJ212_system::_cmd_make_protocol(const std::vector<std::string>& args) {
    TAVO_DATA& host = command_host(_host_data);
    std::string text;
    get_value_by_name(host, args[0], text);
    std::string result = _write_make_frame(text);
    set_value_by_name(host, args[1], result);  // not checked: the result code is 0
    return 0;
}

}  // namespace HJ
