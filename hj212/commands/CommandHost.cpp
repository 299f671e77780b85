#include "hj212/commands/CommandHost.h"

#include "driver/TavoData.h"
#include "hj212/link/Hj212System.h"

namespace HJ {

TAVO_DATA& command_host(HJ212_system& system) {
    if (system._host_data != nullptr) return *system._host_data;
    // Never written: no database, no link, no accessors.
    static TAVO_DATA detached;
    return detached;
}

}  // namespace HJ
