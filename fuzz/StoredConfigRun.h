// Stored-configuration bytes through the archive and the reader, as
// InitDevice reads them; then every row and parameter is looked at. Shared
// by the fuzz targets that feed it raw or built streams.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "driver/config/DevBas.h"
#include "driver/config/DevTable.h"
#include "driver/config/OwnerArchive.h"
#include "fuzz/ModelCode.h"
#include "hostbridge/TavoData.h"
#include "standin/classkit/CStringArrayProbe.h"

namespace storedconfig {

inline void require(bool condition) {
    if (!condition) std::abort();
}

// The harness's own branches are not instrumented; the reader's are.
MODEL_CODE inline int read_stored_config(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0 || size > 0x7fffffff) return 0;  // InitDevice refuses an empty block
    TAVO_DATA data;
    CDevData record;
    record.m_dwArParam.SetSize(kDevParamCount);
    record.m_pDevTable = new CDevTable;
    data.m_pDevData = &record;
    CDevBas::mfLoadConfiguration(data, bytes, static_cast<int>(size));
    require(data.m_pArchive == nullptr);
    // The archive's buffer: the bytes, grown by at least its growth step.
    const int buffer = std::max(static_cast<int>(size), COwnerArchive::kGrowBytes);

    require(record.m_dwArParam.GetSize() == kDevParamCount);
    volatile long long sum = 0;
    for (int i = 0; i < kDevParamCount; ++i) sum = sum + record.m_dwArParam[i];
    const CDevTable& table = *record.m_pDevTable;
    require(table.GetRowCount() == table.m_arDevRow.GetSize());
    // No more rows than the buffer could hold at the least row size.
    require(table.GetRowCount() <= buffer / CDevRow::kMinStoredBytes + 1);
    for (int r = 0; r < table.GetRowCount(); ++r) {
        const CDevRow& row = table.GetRow(r);
        require(row.m_dwArValue.GetSize() == DEVROW_PROPERTY_NUM &&
                CStringArrayProbe::Size(row.m_strArValue) == DEVROW_PROPERTY_NUM);
        for (int p = 0; p < DEVROW_PROPERTY_NUM; ++p) {
            const CString& text = row.m_strArValue[p];
            // A text ends at its first zero byte and fits the stream.
            require(static_cast<std::size_t>(text.GetLength()) == std::strlen(text));
            require(text.GetLength() <= buffer);
            if (DEVROW_DWORD_PROPERTYTYPE[p] == DEVROW_TYPE_INT) require(text.GetLength() == 0);
            else require(row.m_dwArValue[p] == 0);
            sum = sum + row.m_dwArValue[p];
        }
    }
    delete record.m_pDevTable;
    return 0;
}

}  // namespace storedconfig
