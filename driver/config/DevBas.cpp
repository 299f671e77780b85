#include "driver/config/DevBas.h"

#include <memory>

#include "driver/config/DevTable.h"
#include "driver/config/OwnerArchive.h"
#include "hostbridge/ResultCodes.h"

int CDevBas::mfLoadConfiguration(TAVO_DATA& data, const unsigned char* bytes, int length) {
    std::unique_ptr<COwnerArchive> archive(new COwnerArchive());
    archive->SvrWrite(bytes, length);
    archive->SetPosition(0);
    archive->SvrChangeMode(ARCHIVE_LOAD);
    if (!archive->IsOldLayout()) return kOk;
    // The reader finds the archive in the record, and only while it reads.
    struct Lend {
        TAVO_DATA& data;
        ~Lend() { data.m_pArchive = nullptr; }
    } lend{data};
    data.m_pArchive = archive.get();
    return mfDeserializeFromOld(data);
}

int CDevBas::mfDeserializeFromOld(TAVO_DATA& data) {
    if (data.m_pArchive == nullptr || data.m_pDevData == nullptr) return kInvalidArgument;
    COwnerArchive& archive = *data.m_pArchive;
    // A newer layout is not ours to read: everything stays 0 and empty.
    if (!archive.IsOldLayout()) return kOk;

    int count = 0;
    archive.ReadInt32(count);
    CArray<int, int>& params = data.m_pDevData->m_dwArParam;
    int stored = params.GetSize() < kDevParamCount ? params.GetSize() : kDevParamCount;
    // Values past the ones we keep are still consumed: the row count comes
    // after all of them. Once one read fails every later one fails too (the
    // position stays), so a huge count ends at the end of the buffer.
    for (int i = 0; i < count; ++i) {
        int value = 0;
        if (!archive.ReadInt32(value)) break;
        if (i < stored) params[i] = value;
    }

    if (data.m_pDevData->m_pDevTable != nullptr) data.m_pDevData->m_pDevTable->Serialize(archive);
    return kOk;
}
