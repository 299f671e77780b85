// The driver's database interface: forwards every operation to the host's
// database object, unless the host announced an interface version below 1.
#pragma once

#include <atomic>

#include "hostbridge/ResultCodes.h"

#include "host/IDevRtdbCtrl.h"

class CDevRtdb final : public IDevRtdbCtrl {
public:
    explicit CDevRtdb(IDevRtdbCtrl* host) : m_nVersion(1), m_pHost(host) {}
    ~CDevRtdb() = default;

    void SetVersion(int version) { m_nVersion.store(version); }

    int GetValueTypeByName(const char* name, DATATYPE& type) override;
    int GetValueByName(const char* name, int& value) override;
    int GetValueByName(const char* name, double& value) override;
    int GetValueByName(const char* name, std::string& value) override;
    int SetValueByName(const char* name, int value) override;
    int SetValueByName(const char* name, double value) override;
    int SetValueByName(const char* name, std::string& value) override;
    int GetValueTypeByChannel(int channel, DATATYPE& type) override;
    int GetValueByChannel(int channel, int& value) override;
    int GetValueByChannel(int channel, double& value) override;
    int GetValueByChannel(int channel, std::string& value) override;
    int SetValueByChannel(int channel, int value) override;
    int SetValueByChannel(int channel, double value) override;
    int SetValueByChannel(int channel, std::string& value) override;
    int GetValueIDByChannel(int channel, int& id) override;

private:
    // Set by the host's handshake, read by the receive thread's channel-0
    // writes as well.
    std::atomic<int> m_nVersion;
    IDevRtdbCtrl* m_pHost;  // not owned
};
