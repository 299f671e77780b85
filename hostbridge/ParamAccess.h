// The host-variable accessors whose addresses CreateDeviceCtrl puts into
// TAVO_DATA. They live down here, with the record they work on, so that
// everything that reads host variables builds on this floor alone; the
// driver object inherits them, and the host sees them as CDevCtrl's.
#pragma once

#include "hostbridge/TavoData.h"

#include "host/classkit/CString.h"

struct CParamAccess {
    static int GetParamType_Fun(TAVO_DATA& data, CString name, DATATYPE& type);
    // out: int* (type 1), double* (type 2) or CString* (type 3).
    static int GetParamValue_Fun(TAVO_DATA& data, CString name, DATATYPE type, void* out);
    // value: int*, double* or CString*.
    static int SetParamValue_Fun(TAVO_DATA& data, CString name, DATATYPE type, void* value);
};
