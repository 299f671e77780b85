#include "driver/config/DevTable.h"

CDevTable::CDevTable() : m_nRowCount(0) {}

CDevTable::~CDevTable() {
    m_nRowCount = 0;
    m_arDevRow.RemoveAll();
}

void CDevTable::Serialize(COwnerArchive& archive) {
    if (!archive.IsLoading()) return;
    if (archive.IsOldLayout()) {
        int count = 0;
        archive.ReadInt32(count);
        if (count < 0) count = 0;
        // A crafted count must not allocate rows the stream cannot hold.
        // Every row takes at least kMinStoredBytes while the buffer lasts,
        // and a row that starts with less than one int32 left reads nothing
        // at all; so rows beyond ceil(remaining / kMinStoredBytes) would only
        // be empty, and are not made. The buffer's zero padding counts as
        // remaining bytes.
        long long most =
            (static_cast<long long>(archive.GetRemaining()) + CDevRow::kMinStoredBytes - 1) / CDevRow::kMinStoredBytes;
        if (count > most) count = static_cast<int>(most);
        m_nRowCount = count;
        m_arDevRow.SetSize(count);
    }
    for (int i = 0; i < m_arDevRow.GetSize(); ++i) m_arDevRow[i].Serialize(archive);
}
