// The driver object the host sees: one per configured device.
#pragma once

#include "driver/TavoData.h"
#include "host/IDeviceCtrl.h"
#include "host/classkit/CArray.h"
#include "host/classkit/CStringArray.h"

class CDevRtdb;

class CDevCtrl final : public IDeviceCtrl {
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

    // The host-variable accessors whose addresses go into TAVO_DATA.
    static int GetParamType_Fun(TAVO_DATA& data, CString name, DATATYPE& type);
    // out: int* (type 1), double* (type 2) or CString* (type 3).
    static int GetParamValue_Fun(TAVO_DATA& data, CString name, DATATYPE type, void* out);
    // value: int*, double* or CString*.
    static int SetParamValue_Fun(TAVO_DATA& data, CString name, DATATYPE type, void* value);

    CDevRtdb* Rtdb() const { return m_pDevRtdb; }

    // Sizes the value tables for n channels (entry 0 is the result value).
    int _InitValueArray(int n);

    TAVO_DATA m_hostData;
    CDevRtdb* m_pDevRtdb = nullptr;
    int m_nChannelCount = -1;
    CArray<int, int> m_arCollectCode;
    CArray<double, double> m_arValue;
    CStringArray m_strArValue;

private:
    // Stops the receive thread and frees the device data; safe when absent.
    void mfDestroyDevData();
    // Builds the device data from the archive and starts the receive thread.
    void mfBuildDevData();
    // Writes the channels whose collect code is 3.
    void mfDeliverChannels();
    // Resizes the three value tables to size entries, all or none.
    int mfResizeTables(int size);
};
