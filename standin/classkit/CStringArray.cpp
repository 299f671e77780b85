// Stand-in for the runtime's CStringArray.
#include "host/classkit/CStringArray.h"

#include <cstdint>
#include <new>
#include <utility>

CStringArray::CStringArray() : m_pData(nullptr), m_nSize(0), m_nMaxSize(0), m_nGrowBy(-1) {}

CStringArray::~CStringArray() {
    // Only the first m_nSize slots hold live strings; the rest of the block is raw memory.
    for (int i = 0; i < m_nSize; ++i) m_pData[i].~CString();
    ::operator delete(m_pData);
}

void CStringArray::SetSize(int newSize, int growBy) {
    if (growBy >= 0) m_nGrowBy = growBy;
    if (newSize < 0) newSize = 0;
    if (newSize > m_nMaxSize) {
        // Without a growBy, growth is half the capacity but at least 4: size 1 allocates 4 slots,
        // size 5 then allocates 8.
        long long capacity = m_nMaxSize + (m_nGrowBy > 0 ? m_nGrowBy : (m_nMaxSize / 2 > 4 ? m_nMaxSize / 2 : 4));
        if (capacity < newSize || capacity > 0x7fffffff / static_cast<long long>(sizeof(CString))) capacity = newSize;
        // On a 32-bit panel the byte count of a large array would wrap.
        if (static_cast<unsigned long long>(capacity) > SIZE_MAX / sizeof(CString)) throw std::bad_alloc();
        CString* fresh = static_cast<CString*>(::operator new(static_cast<std::size_t>(capacity) * sizeof(CString)));
        // Each string is copied into the new block and the old one destroyed, so references from
        // operator[] are stale after growth.
        for (int i = 0; i < m_nSize; ++i) {
            new (&fresh[i]) CString(m_pData[i]);
            m_pData[i].~CString();
        }
        ::operator delete(m_pData);
        m_pData = fresh;
        m_nMaxSize = static_cast<int>(capacity);
    }
    // At most one of these loops runs: growing constructs the new slots, shrinking destroys the
    // dropped ones but keeps the block.
    for (int i = m_nSize; i < newSize; ++i) new (&m_pData[i]) CString();
    for (int i = newSize; i < m_nSize; ++i) m_pData[i].~CString();
    m_nSize = newSize;
}
