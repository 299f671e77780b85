// The lines a user types in --interactive mode.
#pragma once

#include <string>

#include "standin/rtdb/InMemoryRtdb.h"
#include "tools/hostrt/Console.h"
#include "tools/hostrt/HostRuntime.h"
#include "tools/hostrt/ProjectFile.h"

namespace vantrel::host {

enum class LineOutcome { Done, Quit };

// A line with "(" is a device command.
bool is_device_command_line(const std::string& line);

// A text with "(" is a device command; otherwise get/set/vars/help/quit.
LineOutcome handle_line(const std::string& line, const Project& project, standin::InMemoryRtdb& db,
                        HostRuntime& runtime, Console& console);

}  // namespace vantrel::host
