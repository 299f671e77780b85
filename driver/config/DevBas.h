// Reading the stored configuration into the per-device record.
#pragma once

#include "driver/TavoData.h"

struct CDevBas {
    // Reads the device parameters into data.m_pDevData->m_dwArParam and the
    // channel table into data.m_pDevData->m_pDevTable from data.m_pArchive.
    // 0; kInvalidArgument (nothing read) without an archive or device record.
    static int mfDeserializeFromOld(TAVO_DATA& data);
};
