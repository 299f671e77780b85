#include "driver/device/DevCtrl.h"

#include <climits>
#include <cstdint>
#include <string>

#include "driver/config/DevBas.h"
#include "driver/config/DevRow.h"
#include "driver/config/DevTable.h"
#include "driver/device/Guard.h"
#include "driver/device/ResultValue.h"
#include "hj212/commands/Hj212System.h"
#include "hostbridge/DevRtdb.h"
#include "hostbridge/ResultCodes.h"

using vantrel::Guarded;

namespace {
// Collect code of a channel whose value the driver delivers.
constexpr int kCollectDeliver = 3;
}  // namespace

CDevCtrl::CDevCtrl(const char* deviceName, IDevRtdbCtrl* hostDatabase) {
    CDevRow::InitSchema();
    m_hostData.m_strDevName = deviceName ? deviceName : "";
    // Without a host database there is nothing to forward to: the driver
    // then reports that it has no database interface instead of crashing.
    if (hostDatabase != nullptr) m_pDevRtdb = new CDevRtdb(hostDatabase);
    m_hostData.m_pRtdb = m_pDevRtdb;
    m_hostData.SetParamValue_Fun = &CDevCtrl::SetParamValue_Fun;
    m_hostData.GetParamValue_Fun = &CDevCtrl::GetParamValue_Fun;
    m_hostData.GetParamType_Fun = &CDevCtrl::GetParamType_Fun;
}

CDevCtrl::~CDevCtrl() {
    // A host that destroys without cleaning up would leave the receive
    // thread running on a freed record; stop it here instead.
    CleanupDevice();
    m_hostData.m_pRtdb = nullptr;
    delete m_pDevRtdb;
}

int CDevCtrl::InitDevice(const unsigned char* data, int length) {
    if (data == nullptr || length <= 0) return kInvalidArgument;
    return Guarded([&] {
        // A second InitDevice keeps what the first one built.
        if (m_hostData.m_pDevData != nullptr) return kOk;
        try {
            mfBuildDevData(data, length);
        } catch (...) {
            // A half-built record goes; nothing of it took effect.
            mfDestroyDevData();
            return kNoResources;
        }
        return kOk;
    });
}

void CDevCtrl::mfBuildDevData(const unsigned char* data, int length) {
    CDevData* dev = new CDevData();
    m_hostData.m_pDevData = dev;
    dev->m_dwArParam.SetSize(kDevParamCount);
    dev->m_pDevTable = new CDevTable();
    dev->m_pSystem = new HJ::HJ212_system();
    CDevBas::mfLoadConfiguration(m_hostData, data, length);
    dev->m_pSystem->set_host_data(&m_hostData);
    dev->m_pSystem->start();
}

void CDevCtrl::mfDestroyDevData() {
    CDevData* dev = m_hostData.m_pDevData;
    if (dev == nullptr) return;
    if (dev->m_pSystem != nullptr) {
        // The thread reads the records destroyed below: join it first.
        dev->m_pSystem->stop();
        delete dev->m_pSystem;
        dev->m_pSystem = nullptr;
    }
    delete dev->m_pDevTable;
    dev->m_pDevTable = nullptr;
    delete dev;
    m_hostData.m_pDevData = nullptr;
}

int CDevCtrl::CleanupDevice() {
    return Guarded([&] {
        mfDestroyDevData();
        delete m_hostData.m_pArchive;
        m_hostData.m_pArchive = nullptr;
        return kOk;
    });
}

int CDevCtrl::CollectDevData(const int* codes, int count) {
    return Guarded([&] {
        if (codes == nullptr || count == 0) return kOk;
        ICommunication* comm = m_hostData.m_pComm.load();
        if (comm == nullptr) return kNoLink;
        comm->SetDeviceName(m_hostData.m_strDevName);
        const int rc = _InitValueArray(count);
        if (rc != kOk) return rc;
        if (m_pDevRtdb == nullptr) return kNoDatabaseInterface;

        m_arCollectCode[0] = 1;
        for (int c = 0; c < count; ++c) m_arCollectCode[c + 1] = codes[c];

        CDevData* dev = m_hostData.m_pDevData;
        if (dev == nullptr || dev->m_pSystem == nullptr) return kNoDeviceData;
        HJ::HJ212_system& link = *dev->m_pSystem;
        if (!link.started()) {
            comm->SetTimeout(vantrel::TimeoutMillis(dev->GetTimeParam()));
            link.release();
        }

        const std::uint32_t status = link.status();
        m_arValue[0] = status == 0 ? kNoStatusResult : static_cast<double>(status);
        mfDeliverChannels();
        return vantrel::ResultToInt(m_arValue[0]);
    });
}

void CDevCtrl::mfDeliverChannels() {
    const int size = m_arCollectCode.GetSize();
    for (int c = 0; c + 1 < size; ++c) {
        if (m_arCollectCode[c + 1] != kCollectDeliver) continue;
        DATATYPE type = 0;
        if (m_pDevRtdb->GetValueTypeByChannel(c, type) != 0) continue;
        switch (type) {
        case DT_INT:
            m_pDevRtdb->SetValueByChannel(c, vantrel::ResultToInt(m_arValue[c + 1]));
            break;
        case DT_DOUBLE:
            m_pDevRtdb->SetValueByChannel(c, m_arValue[c + 1]);
            break;
        case DT_STRING: {
            std::string text(static_cast<const char*>(m_strArValue[c + 1]));
            m_pDevRtdb->SetValueByChannel(c, text);
            break;
        }
        default:
            break;
        }
    }
}

int CDevCtrl::UpdataCommunication(ICommunication* comm) {
    if (comm == nullptr) return kInvalidArgument;
    m_hostData.m_pComm.store(comm);
    const int type = comm->GetCommType();
    return (type == 1 || type == 2) ? kOk : kInvalidArgument;
}

int CDevCtrl::ChannelRefChange(const int* refs, int count) {
    if (refs == nullptr || count == 0) return kInvalidArgument;
    return Guarded([&] {
        if (ICommunication* comm = m_hostData.m_pComm.load()) comm->SetDeviceName(m_hostData.m_strDevName);
        const int rc = _InitValueArray(count);
        if (rc != kOk) return rc;
        if (m_pDevRtdb == nullptr) return kNoDatabaseInterface;
        return kOk;
    });
}

int CDevCtrl::SetChannelAddress(int, int) { return kOk; }

int CDevCtrl::_InitValueArray(int n) {
    // m_nChannelCount starts at -1 with empty tables: only a positive count
    // proves the tables are already sized for n.
    if (m_nChannelCount > 0 && m_nChannelCount == n) return kOk;
    if (n > 0) {
        // n + 1 entries must fit the tables' int sizes.
        if (n == INT_MAX) return kNoResources;
        const int rc = mfResizeTables(n + 1);
        if (rc != kOk) return rc;
        m_nChannelCount = n;
        return kOk;
    }
    if (m_nChannelCount > 0) return kOk;
    const int rc = mfResizeTables(1);
    if (rc != kOk) return rc;
    m_nChannelCount = 0;
    return kOk;
}

int CDevCtrl::mfResizeTables(int size) {
    const int oldCodes = m_arCollectCode.GetSize();
    const int oldValues = m_arValue.GetSize();
    // The three tables always have one size, so the text table's is known.
    const int oldTexts = oldValues;
    try {
        m_arCollectCode.SetSize(size);
        m_arValue.SetSize(size);
        m_strArValue.SetSize(size);
        return kOk;
    } catch (...) {
        // Shrinking back frees nothing it needs to allocate.
        m_arCollectCode.SetSize(oldCodes);
        m_arValue.SetSize(oldValues);
        m_strArValue.SetSize(oldTexts);
        return kNoResources;
    }
}
