// A link object wired to a fake host database and a scripted link, the way
// the driver wires it, for running device commands without the plug-in.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "hj212/commands/Hj212System.h"
#include "hostbridge/DevRtdb.h"
#include "hostbridge/ParamAccess.h"
#include "hostbridge/TavoData.h"
#include "standin/scriptedlink/ScriptedLink.h"
#include "tests/support/FrameMaker.h"
#include "tests/support/LinkTestAccess.h"
#include "tests/support/RecordingRtdb.h"

namespace commands_test {

// A frame around a segment, with the test-side CRC.
inline std::string reference_frame(const std::string& segment) {
    char length[16];
    std::snprintf(length, sizeof length, "%04u", static_cast<unsigned>(segment.size()));
    return "##" + std::string(length) + segment + vantrel::testsupport::reference_crc_text(segment) + "\r\n";
}

class CommandTest : public ::testing::Test {
protected:
    static constexpr int kTimeParam = 7;

    CommandTest() {
        data.m_pRtdb = &rtdb;
        data.GetParamType_Fun = &CParamAccess::GetParamType_Fun;
        data.GetParamValue_Fun = &CParamAccess::GetParamValue_Fun;
        data.SetParamValue_Fun = &CParamAccess::SetParamValue_Fun;
        data.m_pComm = &link;
        dev.m_dwArParam.SetSize(kDevParamCount);
        dev.m_dwArParam[0] = kTimeParam;
        dev.m_pSystem = &system;
        data.m_pDevData = &dev;
        system.set_host_data(&data);
    }
    ~CommandTest() override {
        data.m_pDevData = nullptr;
        dev.m_pSystem = nullptr;  // the fixture owns the link object
    }

    int Run(const std::string& command) { return system.execute_device_cmd(command); }
    std::uint32_t status() const { return system.status(); }
    std::size_t queue_size() { return system.queue_size(); }
    // Host-variable reads the commands made (type queries of any kind).
    int host_calls() const { return db.total_calls(); }

    vantrel::testsupport::RecordingRtdb db;
    CDevRtdb rtdb{&db};
    vantrel::standin::ScriptedLink link;
    CDevData dev;
    HJ::HJ212_system system;
    TAVO_DATA data;
};

}  // namespace commands_test
