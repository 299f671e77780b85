// Reading the stored configuration into the per-device record.
#pragma once

#include "hostbridge/TavoData.h"

struct CDevBas {
    // Reads a stored configuration into data.m_pDevData: an archive over
    // the bytes, switched to reading past its version word, then
    // mfDeserializeFromOld for the old layout (a newer one is not read).
    // The archive is in data.m_pArchive only while it is read, and freed
    // also when an allocation fails (the exception goes to the caller).
    // What mfDeserializeFromOld answers, or 0 for a layout not read.
    static int mfLoadConfiguration(TAVO_DATA& data, const unsigned char* bytes, int length);

    // Reads the device parameters into data.m_pDevData->m_dwArParam and the
    // channel table into data.m_pDevData->m_pDevTable from data.m_pArchive.
    // 0; kInvalidArgument (nothing read) without an archive or device record.
    static int mfDeserializeFromOld(TAVO_DATA& data);
};
