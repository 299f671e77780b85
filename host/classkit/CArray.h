// The runtime class library's growable array template (libclasskit).
//
// Header-only, as templates are: CArray<int,int>, CArray<double,double>,
// CArray<Row, Row&>. SetSize keeps the first entries, value-initialises new
// ones and destroys dropped ones; entries are reached by index. Allocation
// failure throws std::bad_alloc.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

// Keeps raw storage apart from object lifetimes: slots below m_nSize hold live entries, those up
// to m_nMaxSize are unconstructed memory. SetSize and Copy get room from reserve first, then
// construct in place, and RemoveAll ends the lifetimes before freeing the block.
template <class TYPE, class ARG_TYPE>
class CArray {
public:
    CArray() = default;
    ~CArray() { RemoveAll(); }
    CArray(const CArray& other) { Copy(other); }
    CArray& operator=(const CArray& other) {
        // Copy empties the target first, so copying onto itself would destroy the source.
        if (this != &other) Copy(other);
        return *this;
    }

    int GetSize() const { return m_nSize; }

    void SetSize(int newSize, int growBy = -1) {
        // A negative growBy keeps the earlier step; 0 returns to automatic growth.
        if (growBy >= 0) m_nGrowBy = growBy;
        if (newSize < 0) newSize = 0;
        if (newSize > m_nMaxSize) reserve(newSize);
        for (int i = m_nSize; i < newSize; ++i) new (&m_pData[i]) TYPE();
        // Shrinking keeps the block, so growing again within m_nMaxSize moves nothing.
        for (int i = newSize; i < m_nSize; ++i) m_pData[i].~TYPE();
        m_nSize = newSize;
    }

    void RemoveAll() {
        for (int i = 0; i < m_nSize; ++i) m_pData[i].~TYPE();
        ::operator delete(m_pData);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
    }

    TYPE& operator[](int index) { return m_pData[index]; }
    const TYPE& operator[](int index) const { return m_pData[index]; }

private:
    void Copy(const CArray& other) {
        RemoveAll();
        if (other.m_nSize == 0) return;
        reserve(other.m_nSize);
        for (int i = 0; i < other.m_nSize; ++i) new (&m_pData[i]) TYPE(other.m_pData[i]);
        m_nSize = other.m_nSize;
    }

    void reserve(int capacity) {
        // Without a set step, growth is half the size but at least 4: a full array of 20 asked for
        // 21 gets 30.
        int grow = m_nGrowBy > 0 ? m_nGrowBy : (m_nSize / 2 > 4 ? m_nSize / 2 : 4);
        long long wanted = static_cast<long long>(m_nMaxSize) + grow;
        if (wanted < capacity) wanted = capacity;
        // Capacity must fit an int, so the spare room is given up near the limit.
        if (wanted > 0x7fffffff) wanted = capacity;
        std::size_t bytes = static_cast<std::size_t>(wanted) * sizeof(TYPE);
        // Dividing back detects a byte count that wrapped in size_t.
        if (bytes / sizeof(TYPE) != static_cast<std::size_t>(wanted)) throw std::bad_alloc();
        TYPE* fresh = static_cast<TYPE*>(::operator new(bytes));
        for (int i = 0; i < m_nSize; ++i) {
            new (&fresh[i]) TYPE(std::move(m_pData[i]));
            m_pData[i].~TYPE();
        }
        ::operator delete(m_pData);
        m_pData = fresh;
        m_nMaxSize = static_cast<int>(wanted);
    }

    TYPE* m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = -1;
};
