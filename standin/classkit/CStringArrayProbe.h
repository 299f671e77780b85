// What the tests read of a CStringArray beyond the operations a plug-in may
// use: its size, to check that the driver sized its tables.
#pragma once

#include "host/classkit/CStringArray.h"

struct CStringArrayProbe {
    static int Size(const CStringArray& array) { return array.m_nSize; }
};
