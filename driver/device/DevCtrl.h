// The driver object the host sees: one per configured device.
#pragma once

#include "host/IDeviceCtrl.h"
#include "host/classkit/CArray.h"
#include "host/classkit/CStringArray.h"
#include "hostbridge/ParamAccess.h"
#include "hostbridge/TavoData.h"

class CDevRtdb;

// The host-variable accessors (GetParamType_Fun, GetParamValue_Fun,
// SetParamValue_Fun) are CParamAccess's, reached as CDevCtrl's.
class CDevCtrl final : public IDeviceCtrl, public CParamAccess {
public:
    CDevCtrl(const char* deviceName, IDevRtdbCtrl* hostDatabase);
    ~CDevCtrl() override;
    CDevCtrl(const CDevCtrl&) = delete;
    CDevCtrl& operator=(const CDevCtrl&) = delete;

    int InitDevice(const unsigned char* data, int length) override;
    int CleanupDevice() override;
    int CollectDevData(const int* codes, int count) override;
    int DevIOCtrl(const char* command) override;
    int WriteChannel(int channel, DATATYPE type, void* value) override;
    int UpdataCommunication(ICommunication* comm) override;
    int ChannelRefChange(const int* refs, int count) override;
    int SetChannelAddress(int a, int b) override;

    CDevRtdb* Rtdb() const { return m_pDevRtdb; }

private:
    // Defined by the device tests alone: their way to the value tables and
    // the context record.
    friend struct CDevCtrl_test_access;

    // Sizes the value tables for n channels (entry 0 is the result value).
    // NOLINTNEXTLINE(bugprone-reserved-identifier): the driver's naming of its private steps
    int _InitValueArray(int n);

    TAVO_DATA m_hostData;
    CDevRtdb* m_pDevRtdb = nullptr;
    int m_nChannelCount = -1;
    CArray<int, int> m_arCollectCode;
    CArray<double, double> m_arValue;
    CStringArray m_strArValue;

    // Stops the receive thread and frees the device data; safe when absent.
    void mfDestroyDevData();
    // Builds the device data from the stored configuration and starts the
    // receive thread.
    void mfBuildDevData(const unsigned char* data, int length);
    // Writes the channels whose collect code is 3.
    void mfDeliverChannels();
    // Resizes the three value tables to size entries, all or none.
    int mfResizeTables(int size);
};
