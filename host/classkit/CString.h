// The runtime class library's counted string (libclasskit), with exactly the
// operations a plug-in may rely on the panel's library to have: a use of any
// other does not compile, so it cannot fail to load on a panel.
//
// One pointer wide: it points at the characters, which the library keeps
// behind a small header with the length. Every empty string shares
// _afxPchNil. Allocation failure throws std::bad_alloc.
#pragma once

#include "host/HostApi.h"

class HOST_API CString {
public:
    CString();                    // _afxPchNil
    CString(const char* text);    // up to the first NUL; null is empty
    CString(const CString& other);
    ~CString();

    CString& operator=(const CString& other);
    CString& operator=(const char* text);

    int GetLength() const;
    // The characters, NUL-terminated: the one pointer the object holds.
    operator const char*() const { return m_pchData; }
    // Room for at least minLength characters plus a NUL; the text is kept.
    char* GetBuffer(int minLength);

    int Find(const char* sub) const;  // first index, -1 if none
    CString Left(int count) const;
    CString Mid(int first, int count) const;

    void TrimLeft();          // white space
    void TrimRight();         // white space
    void TrimRight(char ch);  // every trailing ch
    void MakeUpper();

    // printf rules; the result replaces the text.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void assign(const char* text, int length);
    char* m_pchData;
};

// The characters of the shared empty string.
extern HOST_API const char* const _afxPchNil;
