// One run of the stand-in host: database, link, plug-in, runtime, script,
// simulation and the wait loop of the host thread.
#pragma once

#include <string>

#include "tools/hostrt/Console.h"
#include "tools/hostrt/Inbox.h"
#include "tools/hostrt/ProjectFile.h"

namespace vantrel::host {

struct SessionOptions {
    std::string plugin;
    double duration_seconds = 0.0;  // 0: until a stop request
    bool simulate = true;
    unsigned seed = 1;
    bool interactive = false;
    bool decode = false;  // show every valid frame delivered to the driver, decoded
};

// Returns the process exit code: 0 after a clean stop, 1 when the plug-in
// cannot be loaded or gives no driver object.
int run_session(const Project& project, const SessionOptions& options, Console& console, Inbox& inbox);

}  // namespace vantrel::host
