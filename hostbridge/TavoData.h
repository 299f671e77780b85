// The host context record and the per-device record.
//
// TAVO_DATA lives inside the driver object for its whole life, so its address
// is stable; the link object and every server function reach the link, the
// host database and the per-device record through it.
#pragma once

#include <atomic>

#include "host/DataType.h"
#include "host/ICommunication.h"
#include "host/IDevRtdbCtrl.h"
#include "host/classkit/CArray.h"
#include "host/classkit/CString.h"

class COwnerArchive;
class CDevTable;
struct CDevData;
namespace HJ {
class HJ212_system;
}

struct TAVO_DATA {
    typedef int (*SetParamValueFn)(TAVO_DATA& data, CString name, DATATYPE type, void* value);
    typedef int (*GetParamValueFn)(TAVO_DATA& data, CString name, DATATYPE type, void* out);
    typedef int (*GetParamTypeFn)(TAVO_DATA& data, CString name, DATATYPE& type);

    CString m_strDevName;
    COwnerArchive* m_pArchive = nullptr;  // only while InitDevice runs; owned
    CDevData* m_pDevData = nullptr;       // InitDevice .. CleanupDevice; owned
    // Read by the receive thread while the host may hand over another link.
    std::atomic<ICommunication*> m_pComm{nullptr};  // not owned
    IDevRtdbCtrl* m_pRtdb = nullptr;                // the driver's CDevRtdb; not owned
    SetParamValueFn SetParamValue_Fun = nullptr;
    GetParamValueFn GetParamValue_Fun = nullptr;
    GetParamTypeFn GetParamType_Fun = nullptr;
};

// The per-device record: stored parameters, channel table and link object.
struct CDevData {
    CArray<int, int> m_dwArParam;           // 7 entries; entry 0 is the time parameter
    CDevTable* m_pDevTable = nullptr;       // owned
    HJ::HJ212_system* m_pSystem = nullptr;  // owned

    // The time parameter (entry 0), 0 when the parameters are missing.
    int GetTimeParam() const { return m_dwArParam.GetSize() > 0 ? m_dwArParam[0] : 0; }
};

// Number of stored integer parameters every device has.
constexpr int kDevParamCount = 7;
