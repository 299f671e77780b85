// The runtime class library's growable byte array (libclasskit), with only
// the operations a plug-in may rely on.
#pragma once

#include "host/HostApi.h"

class HOST_API CByteArray {
public:
    CByteArray();
    ~CByteArray();
    CByteArray(const CByteArray&) = delete;
    CByteArray& operator=(const CByteArray&) = delete;

    int GetSize() const { return m_nSize; }
    // Keeps the first bytes; new bytes are 0. A negative size counts as 0.
    void SetSize(int newSize, int growBy = -1);
    // Writes index, growing the array to index + 1 if needed.
    void SetAtGrow(int index, unsigned char value);

    unsigned char* GetData() { return m_pData; }
    const unsigned char* GetData() const { return m_pData; }

private:
    unsigned char* m_pData;
    int m_nSize;
    int m_nMaxSize;
    int m_nGrowBy;
};
