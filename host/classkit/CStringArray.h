// The runtime class library's growable array of CString (libclasskit).
#pragma once

#include "host/HostApi.h"
#include "host/classkit/CString.h"

class HOST_API CStringArray {
public:
    CStringArray();
    ~CStringArray();
    CStringArray(const CStringArray& other);
    CStringArray& operator=(const CStringArray& other);

    int GetSize() const { return m_nSize; }
    // Keeps the first entries; new entries are empty. A negative size counts as 0.
    void SetSize(int newSize, int growBy = -1);
    void SetAtGrow(int index, const CString& value);
    void RemoveAll();

    CString& operator[](int index) { return m_pData[index]; }
    const CString& operator[](int index) const { return m_pData[index]; }
    CString& ElementAt(int index) { return m_pData[index]; }
    const CString& GetAt(int index) const { return m_pData[index]; }

private:
    CString* m_pData;
    int m_nSize;
    int m_nMaxSize;
    int m_nGrowBy;
};
