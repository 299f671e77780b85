// The runtime's real-time database as a plug-in sees it.
//
// The runtime calls these by vtable slot: the order of the declarations below
// is the binary interface and must never change (tests pin it).
#pragma once

#include <string>

#include "host/DataType.h"
#include "host/HostApi.h"

class HOST_API IDevRtdbCtrl {
public:
    virtual int GetValueTypeByName(const char* name, DATATYPE& type) = 0;  // 0
    virtual int GetValueByName(const char* name, int& value) = 0;          // 1
    virtual int GetValueByName(const char* name, double& value) = 0;       // 2
    virtual int GetValueByName(const char* name, std::string& value) = 0;  // 3
    virtual int SetValueByName(const char* name, int value) = 0;           // 4
    virtual int SetValueByName(const char* name, double value) = 0;        // 5
    virtual int SetValueByName(const char* name, std::string& value) = 0;  // 6
    virtual int GetValueTypeByChannel(int channel, DATATYPE& type) = 0;    // 7
    virtual int GetValueByChannel(int channel, int& value) = 0;            // 8
    virtual int GetValueByChannel(int channel, double& value) = 0;         // 9
    virtual int GetValueByChannel(int channel, std::string& value) = 0;    // 10
    virtual int SetValueByChannel(int channel, int value) = 0;             // 11
    virtual int SetValueByChannel(int channel, double value) = 0;          // 12
    virtual int SetValueByChannel(int channel, std::string& value) = 0;    // 13
    virtual int GetValueIDByChannel(int channel, int& id) = 0;             // 14

protected:
    // Not virtual: a virtual destructor would take slots the runtime does not have.
    ~IDevRtdbCtrl() = default;
};
