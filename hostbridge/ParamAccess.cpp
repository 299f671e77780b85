// The host-variable accessors that CreateDeviceCtrl puts into TAVO_DATA.
#include "hostbridge/ParamAccess.h"

#include <string>

#include "hostbridge/ResultCodes.h"

namespace {

// The common argument checks of every accessor; kOk when the call may go on.
int check_access(const TAVO_DATA& data, const CString& name) {
    if (name.GetLength() == 0) return kInvalidArgument;
    if (data.m_pRtdb == nullptr) return kNoDatabase;
    return kOk;
}

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): TAVO_DATA's accessor type, fixed for the host
int CParamAccess::GetParamType_Fun(TAVO_DATA& data, CString name, DATATYPE& type) {
    int code = check_access(data, name);
    if (code != kOk) return code;
    return data.m_pRtdb->GetValueTypeByName(name, type);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): TAVO_DATA's accessor type, fixed for the host
int CParamAccess::GetParamValue_Fun(TAVO_DATA& data, CString name, DATATYPE type, void* out) {
    if (out == nullptr) return kInvalidArgument;
    int code = check_access(data, name);
    if (code != kOk) return code;
    switch (type) {
    case DT_INT:
        return data.m_pRtdb->GetValueByName(name, *static_cast<int*>(out));
    case DT_DOUBLE:
        return data.m_pRtdb->GetValueByName(name, *static_cast<double*>(out));
    case DT_STRING: {
        std::string text;
        code = data.m_pRtdb->GetValueByName(name, text);
        // Whatever the host left in the string goes out, even on failure; as
        // NUL-terminated text, which is all any reader of it takes.
        *static_cast<CString*>(out) = text.c_str();
        return code;
    }
    default:
        return kInvalidArgument;
    }
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): TAVO_DATA's accessor type, fixed for the host
int CParamAccess::SetParamValue_Fun(TAVO_DATA& data, CString name, DATATYPE type, void* value) {
    if (value == nullptr) return kInvalidArgument;
    int code = check_access(data, name);
    if (code != kOk) return code;
    switch (type) {
    case DT_INT:
        return data.m_pRtdb->SetValueByName(name, *static_cast<int*>(value));
    case DT_DOUBLE:
        return data.m_pRtdb->SetValueByName(name, *static_cast<double*>(value));
    case DT_STRING: {
        const CString& source = *static_cast<CString*>(value);
        std::string text(static_cast<const char*>(source), static_cast<std::size_t>(source.GetLength()));
        return data.m_pRtdb->SetValueByName(name, text);
    }
    default:
        return kInvalidArgument;
    }
}
