#include "hj212/commands/CommandHost.h"

#include "hostbridge/TavoData.h"

namespace HJ {

TAVO_DATA& command_host(TAVO_DATA* host_data) {
    if (host_data != nullptr) return *host_data;
    // Never written: no database, no link, no accessors.
    static TAVO_DATA detached;
    return detached;
}

}  // namespace HJ
