// The driver object as the runtime drives it, and the plug-in's exports.
//
// The runtime calls the operations by vtable slot: declaration order is the
// binary interface (0 InitDevice .. 7 SetChannelAddress, 8/9 destructor).
#pragma once

#include "host/DataType.h"
#include "host/HostApi.h"

class ICommunication;
class IDevRtdbCtrl;

class HOST_API IDeviceCtrl {
public:
    virtual int InitDevice(const unsigned char* data, int length) = 0;      // 0
    virtual int CleanupDevice() = 0;                                        // 1
    virtual int CollectDevData(const int* codes, int count) = 0;            // 2
    virtual int DevIOCtrl(const char* command) = 0;                         // 3
    virtual int WriteChannel(int channel, DATATYPE type, void* value) = 0;  // 4
    virtual int UpdataCommunication(ICommunication* comm) = 0;              // 5
    virtual int ChannelRefChange(const int* refs, int count) = 0;           // 6
    virtual int SetChannelAddress(int a, int b) = 0;                        // 7
    virtual ~IDeviceCtrl() {}                                               // 8, 9
};

// The three plain functions every driver plug-in exports.
extern "C" {
typedef IDeviceCtrl* (*CreateDeviceCtrlFn)(const char* deviceName, IDevRtdbCtrl* hostDatabase);
typedef int (*GetInterfaceVersionFn)(int hostVersion, IDeviceCtrl* ctrl);
typedef int (*DestroyDeviceCtrlFn)(IDeviceCtrl* ctrl);
}
