// The device tests' way to the driver object's private state: the context
// record, the value tables and their sizing. Declared a friend by CDevCtrl;
// defined here only, so the host has no such door.
#pragma once

#include "driver/device/DevCtrl.h"

struct CDevCtrl_test_access {
    static TAVO_DATA& m_hostData(CDevCtrl& d) { return d.m_hostData; }
    static int& m_nChannelCount(CDevCtrl& d) { return d.m_nChannelCount; }
    static CArray<int, int>& m_arCollectCode(CDevCtrl& d) { return d.m_arCollectCode; }
    static CArray<double, double>& m_arValue(CDevCtrl& d) { return d.m_arValue; }
    static CStringArray& m_strArValue(CDevCtrl& d) { return d.m_strArValue; }
    static int _InitValueArray(CDevCtrl& d, int n) { return d._InitValueArray(n); }
};
