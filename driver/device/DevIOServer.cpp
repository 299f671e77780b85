#include "driver/device/DevIOServer.h"

#include <string>

#include "hj212/commands/Hj212System.h"
#include "host/TavoTime.h"
#include "hostbridge/ResultCodes.h"

namespace tavo_device {

int SvrDevIOCtrl(TAVO_DATA& data, CString& command, CArray<double, double>& values, CStringArray& /*texts*/) {
    if (values.GetSize() == 0) return 0;
    const unsigned t0 = Tavo_GetTickCount();

    if (command.Find("(") < 0 || command.Find(")") < 0) {
        // Not even the shape of a command: the dispatcher never sees it.
        values[0] = kMalformedResult;
    } else if (data.m_pDevData == nullptr || data.m_pDevData->m_pSystem == nullptr) {
        values[0] = 0.0;
    } else {
        const std::string text(static_cast<const char*>(command), static_cast<std::size_t>(command.GetLength()));
        const int code = data.m_pDevData->m_pSystem->execute_device_cmd(text);
        // Negated in double: no overflow even for INT_MIN.
        values[0] = code < 0 ? -static_cast<double>(code) : 0.0;
    }

    // Scripts that fire commands back to back must not starve the host: a
    // call that came back within 4 ticks is stretched by a short pause.
    const unsigned elapsed = Tavo_GetTickCount() - t0;
    if (elapsed <= 4u) Tavo_Sleep(5, 0);
    return 0;
}

}  // namespace tavo_device
