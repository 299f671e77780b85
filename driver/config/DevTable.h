// The channel table read from the stored configuration.
#pragma once

#include "driver/config/DevRow.h"
#include "driver/config/OwnerArchive.h"
#include "host/classkit/CArray.h"

class CDevTable : public COwnerObject {
public:
    CDevTable();
    // The row count goes to 0 and the rows are destroyed.
    ~CDevTable() override;
    CDevTable(const CDevTable&) = delete;
    CDevTable& operator=(const CDevTable&) = delete;

    // Reading: the row count, then every row.
    void Serialize(COwnerArchive& archive) override;

    int GetRowCount() const { return m_nRowCount; }
    const CDevRow& GetRow(int index) const { return m_arDevRow[index]; }

    int m_nRowCount;
    CArray<CDevRow, CDevRow&> m_arDevRow;
};
