// The runtime class library's counted string (libclasskit).
//
// One pointer wide: it points at the characters, which the library keeps
// behind a small header with the length. Every empty string shares
// _afxPchNil. Allocation failure throws std::bad_alloc.
#pragma once

#include "host/HostApi.h"

class HOST_API CString {
public:
    CString();
    CString(const char* text);             // up to the first NUL; null is empty
    CString(const char* text, int length); // exactly length bytes (clamped at 0)
    CString(const CString& other);
    ~CString();

    CString& operator=(const CString& other);
    CString& operator=(const char* text);
    CString& operator+=(const CString& other);
    CString& operator+=(const char* text);

    int GetLength() const;
    bool IsEmpty() const;
    void Empty();
    operator const char*() const { return m_pchData; }
    char GetAt(int index) const;

    // Room for at least minLength characters plus a NUL; the text is kept.
    char* GetBuffer(int minLength);
    // Sets the length to newLength, or to the text up to its first NUL for -1.
    void ReleaseBuffer(int newLength = -1);

    int Find(const char* sub) const;        // first index, -1 if none
    int Find(const char* sub, int start) const;
    int Find(char ch) const;
    CString Left(int count) const;
    CString Mid(int first) const;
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

HOST_API bool operator==(const CString& a, const char* b);
HOST_API bool operator==(const CString& a, const CString& b);

// The characters of the shared empty string.
extern HOST_API const char* const _afxPchNil;
