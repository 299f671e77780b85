// The runtime class library's growable array of CString (libclasskit), with
// only the operations a plug-in may rely on: no size query and no copy, so
// a plug-in keeps its own count.
#pragma once

#include "host/HostApi.h"
#include "host/classkit/CString.h"

class HOST_API CStringArray {
public:
    CStringArray();
    ~CStringArray();
    CStringArray(const CStringArray&) = delete;
    CStringArray& operator=(const CStringArray&) = delete;

    // Keeps the first entries; new entries are empty. A negative size counts as 0.
    void SetSize(int newSize, int growBy = -1);

    CString& operator[](int index) { return m_pData[index]; }
    const CString& operator[](int index) const { return m_pData[index]; }

private:
    // The stand-in's own checks read the size through it (standin/classkit).
    friend struct CStringArrayProbe;

    CString* m_pData;
    int m_nSize;
    int m_nMaxSize;
    int m_nGrowBy;
};
