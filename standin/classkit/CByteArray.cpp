// Stand-in for the runtime's CByteArray.
#include "host/classkit/CByteArray.h"

#include <cstdlib>
#include <cstring>
#include <new>

CByteArray::CByteArray() : m_pData(nullptr), m_nSize(0), m_nMaxSize(0), m_nGrowBy(-1) {}

CByteArray::~CByteArray() { std::free(m_pData); }

// Shrinking only lowers m_nSize. The block stays allocated, so SetSize(0) followed by new growth
// reuses it.
void CByteArray::SetSize(int newSize, int growBy) {
    if (growBy >= 0) m_nGrowBy = growBy;
    if (newSize < 0) newSize = 0;
    if (newSize > m_nMaxSize) {
        // Grow geometrically so that appending byte by byte stays linear.
        long long capacity = m_nMaxSize + (m_nGrowBy > 0 ? m_nGrowBy : (m_nMaxSize / 2 > 16 ? m_nMaxSize / 2 : 16));
        // From an empty array, SetSize(512) computes 16, which is too small, so exactly 512 is
        // taken.
        if (capacity < newSize || capacity > 0x7fffffff) capacity = newSize;
        // realloc may move the block, so pointers from an earlier GetData() are stale after
        // growth. If it fails, the old block and size remain valid.
        void* fresh = std::realloc(m_pData, static_cast<std::size_t>(capacity));
        if (!fresh) throw std::bad_alloc();
        m_pData = static_cast<unsigned char*>(fresh);
        m_nMaxSize = static_cast<int>(capacity);
    }
    if (newSize > m_nSize) std::memset(m_pData + m_nSize, 0, static_cast<std::size_t>(newSize - m_nSize));
    m_nSize = newSize;
}

void CByteArray::SetAtGrow(int index, unsigned char value) {
    if (index < 0) return;
    if (index >= m_nSize) SetSize(index + 1);
    m_pData[index] = value;
}
