// A byte-stream archive over the stored configuration, and the base of the
// objects read from it.
#pragma once

#include "host/classkit/CByteArray.h"

enum ARCHIVESTATUS {
    ARCHIVE_LOAD = 0,   // reading
    ARCHIVE_STORE = 1,  // writing
};

class COwnerArchive;

class COwnerObject {
public:
    virtual ~COwnerObject() = default;
    virtual void Serialize(COwnerArchive& archive) = 0;
};

class COwnerArchive {
public:
    // A stream whose version word is above this is not read at all; one at
    // or below it (or without one) is read in the old layout.
    static constexpr unsigned kOldLayoutVersion = 20000;
    // The least the buffer grows by, so that reads past a short configuration
    // land in zero bytes.
    static constexpr int kGrowBytes = 16534;

    COwnerArchive();
    virtual ~COwnerArchive();
    COwnerArchive(const COwnerArchive&) = delete;
    COwnerArchive& operator=(const COwnerArchive&) = delete;

    // ARCHIVE_STORE: copies count bytes at the position and advances it.
    // 1 on success, 0 when not writing or the arguments are unusable.
    int SvrWrite(const unsigned char* bytes, int count);
    // ARCHIVE_LOAD: 1 and count bytes copied when that many remain after the
    // position; otherwise 0, nothing copied and the position kept.
    int SvrRead(unsigned char* bytes, int count);
    // Grows the buffer to position + count, but by no less than kGrowBytes.
    // 0 only when position + count does not fit an int.
    int mfCheckBuffer(int count);
    // To ARCHIVE_LOAD at position 0: reads past a version word, if there is
    // one. At any other position a request to read changes nothing.
    void SvrChangeMode(ARCHIVESTATUS mode);
    // The first two bytes as an unsigned 16-bit number (missing bytes are 0).
    unsigned GetNowVersion() const;
    // Whether the stream is in the old layout, the only one read.
    bool IsOldLayout() const { return GetNowVersion() <= kOldLayoutVersion; }

    // Little-endian int32 through SvrRead; value untouched when it fails.
    int ReadInt32(int& value);

    ARCHIVESTATUS GetMode() const { return m_eMode; }
    bool IsLoading() const { return m_eMode == ARCHIVE_LOAD; }
    int GetPosition() const { return m_nPosition; }
    // Clamped to the buffer.
    void SetPosition(int position);
    int GetBufferSize() const { return m_arBuffer.GetSize(); }
    // Bytes after the position.
    int GetRemaining() const { return m_arBuffer.GetSize() - m_nPosition; }

private:
    void readVersionWord();

    CByteArray m_arBuffer;
    int m_nPosition;
    ARCHIVESTATUS m_eMode;
};
