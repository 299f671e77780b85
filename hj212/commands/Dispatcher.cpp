#include <cstddef>
#include <string>
#include <vector>

#include "hj212/commands/Hj212System.h"
#include "hj212/commands/Split.h"
#include "hostbridge/ResultCodes.h"

namespace HJ {

namespace {

// Equal length and equal letters, ASCII case ignored; no locale involved.
bool same_name(const std::string& name, const char* command) {
    std::size_t i = 0;
    for (; i < name.size() && command[i] != '\0'; ++i) {
        char a = name[i];
        char b = command[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return i == name.size() && command[i] == '\0';
}

}  // namespace

int HJ212_system::execute_device_cmd(const std::string& command) {
    struct Entry {
        const char* name;
        std::size_t min_args;
        std::size_t max_args;
        int (HJ212_system::*run)(const std::vector<std::string>&);
    };
    static const Entry table[] = {
        {"MakeProtocol", 2, 2, &HJ212_system::_cmd_make_protocol},
        {"Send", 2, 3, &HJ212_system::_cmd_send},
        {"GetValue", 4, 4, &HJ212_system::_cmd_get_value},
        {"GetQueueSize", 1, 1, &HJ212_system::_cmd_get_queue_size},
        {"GetData", 2, 2, &HJ212_system::_cmd_get_data},
        {"SetKey", 2, 2, &HJ212_system::_cmd_set_key},
        {"SetEncoding", 2, 2, &HJ212_system::_cmd_set_encoding},
        {"SetEncrypted", 2, 2, &HJ212_system::_cmd_set_encrypted},
    };

    const std::size_t open = command.find('(');
    const std::size_t close = command.find(')');
    // Not a command at all: the last command's status stays for the host.
    if (open == std::string::npos || close == std::string::npos) return kMalformedCommand;

    int result = kMalformedCommand;
    try {
        const std::string name = trim_blanks(command.substr(0, open));
        // A ")" before the "(" lands in the name, which then matches nothing.
        const std::string arg_text =
            close > open ? command.substr(open + 1, close - open - 1) : command.substr(open + 1);
        for (const Entry& entry : table) {
            if (!same_name(name, entry.name)) continue;
            const std::vector<std::string> args = split(trim_blanks(arg_text), ",");
            if (args.size() >= entry.min_args && args.size() <= entry.max_args) result = (this->*entry.run)(args);
            break;
        }
    } catch (...) {
        // Out of memory on a huge command text or value: the command did not
        // run as asked. No exception may reach the host.
        result = kMalformedCommand;
    }
    _status = result == 0 ? 0u : static_cast<std::uint32_t>(-result);
    return result;
}

}  // namespace HJ
