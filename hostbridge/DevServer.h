// Server functions that work on the host context record alone.
#pragma once

#include "hostbridge/TavoData.h"

#include "host/classkit/CByteArray.h"
#include "host/classkit/CString.h"

struct CDevServer {
    // Text form: 1, or 0 when the name is a numeric host variable (then out
    // is empty and the caller must use the numeric form). Unknown names give
    // their own text.
    static int SvrGetParaValue(TAVO_DATA& data, CString name, CString& out);
    // Numeric form: 1, or 0 when the name is a string host variable. Unknown
    // names are read as a literal number.
    static int SvrGetParaValue(TAVO_DATA& data, CString name, double& out);

    // Drains what the link has to offer now into out; the number of bytes,
    // or -1 when there is no link. Bounded: a peer that never pauses cannot
    // make one drain grow without end.
    static int mfReadCommUseSleep(TAVO_DATA& data, CByteArray& out, unsigned wait);
};
