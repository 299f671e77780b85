// The link object: the receive engine with the five device commands on it,
// and the setting commands an HJ 212-2025 station adds.
// The commands run on host threads; they reach the queue through the
// engine's locked operations and leave their code in its status.
#pragma once

#include <string>
#include <vector>

#include "hj212/commands/UploadSettings.h"
#include "hj212/link/Hj212Link.h"

namespace HJ {

class HJ212_system final : public HJ212_link {
public:
    // Parses and runs one device command; 0, kNotWritten or
    // kMalformedCommand.
    int execute_device_cmd(const std::string& command);

private:
    // The five device commands; args are already counted by the dispatcher.
    int _cmd_make_protocol(const std::vector<std::string>& args);
    int _cmd_send(const std::vector<std::string>& args);
    int _cmd_get_value(const std::vector<std::string>& args);
    int _cmd_get_queue_size(const std::vector<std::string>& args);
    int _cmd_get_data(const std::vector<std::string>& args);
    // The setting commands: key, wire encoding, encrypted commands.
    int _cmd_set_key(const std::vector<std::string>& args);
    int _cmd_set_encoding(const std::vector<std::string>& args);
    int _cmd_set_encrypted(const std::vector<std::string>& args);

    // Fills a data-segment template with the values of host variables.
    std::string _write_make_frame(const std::string& text);

    UploadSettings _upload;  // host threads only
};

}  // namespace HJ
