// A host context record wired as CreateDeviceCtrl wires it: a CDevRtdb over
// an in-memory database, and the three accessors.
#pragma once

#include "hostbridge/DevRtdb.h"
#include "hostbridge/ParamAccess.h"
#include "hostbridge/TavoData.h"
#include "tests/support/RecordingRtdb.h"

struct HostContext {
    HostContext() : rtdb(&db) {
        data.m_pRtdb = &rtdb;
        data.SetParamValue_Fun = &CParamAccess::SetParamValue_Fun;
        data.GetParamValue_Fun = &CParamAccess::GetParamValue_Fun;
        data.GetParamType_Fun = &CParamAccess::GetParamType_Fun;
    }
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    vantrel::testsupport::RecordingRtdb db;
    CDevRtdb rtdb;
    TAVO_DATA data;
};
