// Turning a name into a value: a host variable's value, or the name itself
// as literal text or a literal number.
#include "hostbridge/DevServer.h"
#include "hostbridge/NumericConvert.h"

namespace {
// Outside 1..3, so an unanswered query reads as "not a host variable".
const DATATYPE kTypeUnknown = -2;
}  // namespace

// A copy, not a reference: a caller may pass one string as both name and out.
// NOLINTNEXTLINE(performance-unnecessary-value-param): see above
int CDevServer::SvrGetParaValue(TAVO_DATA& data, CString name, CString& out) {
    out = "";
    DATATYPE type = kTypeUnknown;
    // Only the type tells; without the accessor the name is no host variable.
    if (data.GetParamType_Fun != nullptr) data.GetParamType_Fun(data, name, type);
    if (type == DT_INT || type == DT_DOUBLE) return 0;
    if (type == DT_STRING) {
        if (data.GetParamValue_Fun != nullptr) data.GetParamValue_Fun(data, name, DT_STRING, &out);
        return 1;
    }
    out = name;
    return 1;
}

int CDevServer::SvrGetParaValue(TAVO_DATA& data, CString name, double& out) {
    out = 0.0;
    DATATYPE type = kTypeUnknown;
    if (data.GetParamType_Fun != nullptr) {
        data.GetParamType_Fun(data, name, type);
        if (type == DT_DOUBLE) {
            double value = 0.0;
            if (data.GetParamValue_Fun != nullptr) data.GetParamValue_Fun(data, name, DT_DOUBLE, &value);
            out = value;
            return 1;
        }
        if (type == DT_INT) {
            int value = 0;
            if (data.GetParamValue_Fun != nullptr) data.GetParamValue_Fun(data, name, DT_INT, &value);
            out = static_cast<double>(value);
            return 1;
        }
        if (type == DT_STRING) return 0;
    }
    // A literal number; name is our own copy, so trimming it is harmless.
    name.TrimLeft();
    name.TrimRight();
    if (name.GetLength() == 0) return 1;
    cstringToNumeric(name, "%lf", &out);
    return 1;
}
