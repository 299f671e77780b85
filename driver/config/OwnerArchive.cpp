/*
 * Keeps a growable byte buffer with one position shared by writing and reading. A writer appends
 * bytes, goes back with SetPosition(0) and then switches to ARCHIVE_LOAD, since that switch is
 * refused at any other position. Growth leaves slack behind the written bytes, and that slack
 * counts as readable.
 */
#include "driver/config/OwnerArchive.h"

#include <climits>
#include <cstring>

COwnerArchive::COwnerArchive() : m_nPosition(0), m_eMode(ARCHIVE_STORE) {}

COwnerArchive::~COwnerArchive() = default;

// With an empty buffer and count 10, needed is 10 and grown is 16534, so the buffer becomes 16534
// bytes.
int COwnerArchive::mfCheckBuffer(int count) {
    if (count < 0) return 1;  // nothing to make room for
    long long needed = static_cast<long long>(m_nPosition) + count;
    if (needed > INT_MAX) return 0;
    long long size = m_arBuffer.GetSize();
    if (size >= needed) return 1;
    long long grown = size + kGrowBytes;
    if (grown > INT_MAX) grown = INT_MAX;
    m_arBuffer.SetSize(static_cast<int>(needed > grown ? needed : grown));
    return 1;
}

int COwnerArchive::SvrWrite(const unsigned char* bytes, int count) {
    if (m_eMode != ARCHIVE_STORE || count < 0 || (bytes == nullptr && count > 0)) return 0;
    if (!mfCheckBuffer(count)) return 0;
    // The data pointer is fetched after mfCheckBuffer, because growing may move the storage.
    if (count > 0) std::memcpy(m_arBuffer.GetData() + m_nPosition, bytes, static_cast<std::size_t>(count));
    m_nPosition += count;
    return 1;
}

int COwnerArchive::SvrRead(unsigned char* bytes, int count) {
    if (m_eMode != ARCHIVE_LOAD || count < 0 || (bytes == nullptr && count > 0)) return 0;
    // Comparing with the remainder avoids the sum position + count, which could overflow an int.
    if (count > GetRemaining()) return 0;
    if (count > 0) std::memcpy(bytes, m_arBuffer.GetData() + m_nPosition, static_cast<std::size_t>(count));
    m_nPosition += count;
    return 1;
}

// With fewer than two bytes the read fails and word stays 0, so the position ends at 0. Bytes 20
// 4E (hex) give 20000 and leave it at 2.
void COwnerArchive::readVersionWord() {
    unsigned char word[2] = {0, 0};
    SvrRead(word, 2);
    unsigned version = static_cast<unsigned>(word[0]) | (static_cast<unsigned>(word[1]) << 8);
    // Old streams have no version word: their first field starts at 0.
    if (version < kOldLayoutVersion) m_nPosition = 0;
}

void COwnerArchive::SvrChangeMode(ARCHIVESTATUS mode) {
    if (mode == ARCHIVE_STORE) {
        m_eMode = ARCHIVE_STORE;
        return;
    }
    if (mode != ARCHIVE_LOAD || m_nPosition != 0) return;
    // The mode is set first because SvrRead refuses to work outside ARCHIVE_LOAD.
    m_eMode = ARCHIVE_LOAD;
    readVersionWord();
}

// Looks at the buffer's start whatever the position, so the layout can be asked for in mid-stream.
unsigned COwnerArchive::GetNowVersion() const {
    int size = m_arBuffer.GetSize();
    const unsigned char* bytes = m_arBuffer.GetData();
    unsigned low = size > 0 ? bytes[0] : 0u;
    unsigned high = size > 1 ? bytes[1] : 0u;
    return low | (high << 8);
}

int COwnerArchive::ReadInt32(int& value) {
    unsigned char bytes[4];
    if (!SvrRead(bytes, 4)) return 0;
    // Bytes FE FF FF FF give 4294967294, which becomes -2 below.
    unsigned long word = static_cast<unsigned long>(bytes[0]) | (static_cast<unsigned long>(bytes[1]) << 8) |
                         (static_cast<unsigned long>(bytes[2]) << 16) | (static_cast<unsigned long>(bytes[3]) << 24);
    // Two's complement by arithmetic, not by an out-of-range conversion.
    value =
        word > 0x7FFFFFFFUL ? static_cast<int>(static_cast<long long>(word) - 0x100000000LL) : static_cast<int>(word);
    return 1;
}

void COwnerArchive::SetPosition(int position) {
    if (position < 0) position = 0;
    if (position > m_arBuffer.GetSize()) position = m_arBuffer.GetSize();
    m_nPosition = position;
}
