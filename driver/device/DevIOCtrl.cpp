/*
 * Runs host commands and channel writes through one path: both make sure the value tables exist,
 * hand a text to SvrDevIOCtrl and return entry 0 as an int. Guarded turns exceptions into a result
 * code.
 */
#include <string>

#include "driver/device/ChannelWriteText.h"
#include "driver/device/DevCtrl.h"
#include "driver/device/DevIOServer.h"
#include "driver/device/Guard.h"
#include "driver/device/ResultValue.h"
#include "hostbridge/ResultCodes.h"

using vantrel::Guarded;

int CDevCtrl::DevIOCtrl(const char* command) {
    if (command == nullptr) return kInvalidArgument;
    return Guarded([&] {
        ICommunication* comm = m_hostData.m_pComm.load();
        if (comm != nullptr) comm->SetDeviceName(m_hostData.m_strDevName);
        CString text(command);
        // A count of 0 keeps tables that are already sized for channels, and otherwise makes just
        // entry 0, which SvrDevIOCtrl needs for its outcome.
        const int rc = _InitValueArray(0);
        if (rc != kOk) return rc;
        tavo_device::SvrDevIOCtrl(m_hostData, text, m_arValue, m_strArValue);
        // Without a link the command has run all the same.
        if (comm == nullptr) return kNoLink;
        return vantrel::ResultToInt(m_arValue[0]);
    });
}

int CDevCtrl::WriteChannel(int channel, DATATYPE type, void* value) {
    if (value == nullptr || channel < 0) return kInvalidArgument;
    return Guarded([&] {
        ICommunication* comm = m_hostData.m_pComm.load();
        // Unlike DevIOCtrl, a write without a link ends here and nothing is run.
        if (comm == nullptr) return kNoLink;
        comm->SetDeviceName(m_hostData.m_strDevName);
        const int rc = _InitValueArray(0);
        if (rc != kOk) return rc;
        CString text = vantrel::ChannelWriteText(channel, type, value);
        tavo_device::SvrDevIOCtrl(m_hostData, text, m_arValue, m_strArValue);
        return vantrel::ResultToInt(m_arValue[0]);
    });
}
