// The link (a TCP connection) that the runtime opens and hands to a plug-in.
//
// The runtime's link object has more operations than a plug-in uses; the
// placeholders keep the used ones at their slots (10, 11, 15, 16, 18). The
// order is the binary interface and must never change (tests pin it).
#pragma once

#include "host/HostApi.h"

class HOST_API ICommunication {
public:
    virtual int Reserved0() { return 0; }  // 0
    virtual int Reserved1() { return 0; }  // 1
    virtual int Reserved2() { return 0; }  // 2
    virtual int Reserved3() { return 0; }  // 3
    virtual int Reserved4() { return 0; }  // 4
    virtual int Reserved5() { return 0; }  // 5
    virtual int Reserved6() { return 0; }  // 6
    virtual int Reserved7() { return 0; }  // 7
    virtual int Reserved8() { return 0; }  // 8
    virtual int Reserved9() { return 0; }  // 9
    // Non-zero when the bytes were written; *length holds their count.
    virtual int WriteData(const unsigned char* bytes, int* length, int timeParam) = 0;  // 10
    // Returns the bytes placed (0 or less: none), at most *length. The caller
    // reads again while the link leaves *length above 0.
    virtual int ReadData(char* buffer, int* length, int wait) = 0;  // 11
    virtual int Reserved12() { return 0; }                          // 12
    virtual int Reserved13() { return 0; }                          // 13
    virtual int Reserved14() { return 0; }                          // 14
    virtual int SetDeviceName(const char* deviceName) = 0;          // 15
    // 1 or 2: a link kind a plug-in accepts.
    virtual int GetCommType() = 0;          // 16
    virtual int Reserved17() { return 0; }  // 17
    virtual int SetTimeout(int value) = 0;  // 18

protected:
    ~ICommunication() = default;
};
