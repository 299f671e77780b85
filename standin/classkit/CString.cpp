// Stand-in for the runtime's CString: characters behind a length header.
#include "host/classkit/CString.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Header placed directly in front of the characters; the string object itself stores only the
// pointer behind it.
struct StringData {
    int length;
    int capacity;  // characters, not counting the NUL
    char* chars() { return reinterpret_cast<char*>(this + 1); }
};

// Same layout as an allocated string, with nul right behind the header, so header_of works on the
// shared empty string too and finds length 0.
struct NilBlock {
    StringData header;
    char nul;
};
NilBlock g_nil = {{0, 0}, '\0'};

StringData* header_of(char* chars) { return reinterpret_cast<StringData*>(chars) - 1; }

// Tests the address, not the text: a block from allocate can also be empty and must still be
// freed.
bool is_nil(const char* chars) { return chars == &g_nil.nul; }

char* allocate(int capacity) {
    if (capacity < 0) throw std::bad_alloc();
    void* block = std::malloc(sizeof(StringData) + static_cast<std::size_t>(capacity) + 1);
    if (!block) throw std::bad_alloc();
    StringData* data = static_cast<StringData*>(block);
    data->length = 0;
    data->capacity = capacity;
    data->chars()[0] = '\0';
    return data->chars();
}

// The shared empty block is static storage and must never reach free.
void release(char* chars) {
    if (!is_nil(chars)) std::free(header_of(chars));
}

}  // namespace

const char* const _afxPchNil = &g_nil.nul;

CString::CString() : m_pchData(&g_nil.nul) {}

CString::CString(const char* text) : m_pchData(&g_nil.nul) {
    if (text) assign(text, static_cast<int>(std::strlen(text)));
}

// Non-empty text is copied into a block of its own, so changing one string in place never shows in
// another.
CString::CString(const CString& other) : m_pchData(&g_nil.nul) {
    assign(other.m_pchData, other.GetLength());
}

CString::~CString() { release(m_pchData); }

CString& CString::operator=(const CString& other) {
    if (this != &other) assign(other.m_pchData, other.GetLength());
    return *this;
}

// A pointer into the string's own characters, terminator included, goes through a temporary copy:
// assigning the address of the "c" in "abcd" leaves "cd".
CString& CString::operator=(const char* text) {
    if (!text) {
        assign(nullptr, 0);
    } else if (text < m_pchData || text > m_pchData + GetLength()) {
        assign(text, static_cast<int>(std::strlen(text)));
    } else {
        *this = CString(text);  // text aliases our own characters
    }
    return *this;
}

void CString::assign(const char* text, int length) {
    if (length <= 0) {
        release(m_pchData);
        m_pchData = &g_nil.nul;
        return;
    }
    // The new block is complete before the old one is released, so text may point into the current
    // characters, and a failed allocation leaves the string as it was.
    char* fresh = allocate(length);
    std::memcpy(fresh, text, static_cast<std::size_t>(length));
    fresh[length] = '\0';
    header_of(fresh)->length = length;
    release(m_pchData);
    m_pchData = fresh;
}

int CString::GetLength() const { return header_of(m_pchData)->length; }

// The stored length does not change, whatever the caller writes into the buffer. The pointer holds
// only until the string is next given other characters or destroyed.
char* CString::GetBuffer(int minLength) {
    int length = GetLength();
    if (minLength < length) minLength = length;
    // The shared empty block is replaced even for minLength 0, because the caller may write
    // through the result.
    if (is_nil(m_pchData) || header_of(m_pchData)->capacity < minLength) {
        char* fresh = allocate(minLength);
        std::memcpy(fresh, m_pchData, static_cast<std::size_t>(length) + 1);
        header_of(fresh)->length = length;
        release(m_pchData);
        m_pchData = fresh;
    }
    return m_pchData;
}

// An empty sub is found at index 0.
int CString::Find(const char* sub) const {
    if (!sub) return -1;
    const char* hit = std::strstr(m_pchData, sub);
    return hit ? static_cast<int>(hit - m_pchData) : -1;
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Mid(int first, int count) const {
    int length = GetLength();
    if (first < 0) first = 0;
    if (first > length) first = length;
    if (count < 0) count = 0;
    // Comparing with length - first avoids the overflow first + count could cause. For "abcdef",
    // Mid(4, 10) is cut to 2 characters and gives "ef".
    if (count > length - first) count = length - first;
    CString part;
    part.assign(m_pchData + first, count);
    return part;
}

void CString::TrimLeft() {
    int length = GetLength();
    int skip = 0;
    while (skip < length && std::isspace(static_cast<unsigned char>(m_pchData[skip]))) ++skip;
    // Assigns only when something was trimmed; otherwise the characters stay at their address.
    if (skip > 0) *this = Mid(skip, length - skip);
}

void CString::TrimRight() {
    int length = GetLength();
    while (length > 0 && std::isspace(static_cast<unsigned char>(m_pchData[length - 1]))) --length;
    if (length < GetLength()) *this = Left(length);
}

void CString::TrimRight(char ch) {
    int length = GetLength();
    while (length > 0 && m_pchData[length - 1] == ch) --length;
    if (length < GetLength()) *this = Left(length);
}

// Works in place; an empty string has length 0, so the shared block is never written.
void CString::MakeUpper() {
    int length = GetLength();
    for (int i = 0; i < length; ++i)
        m_pchData[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(m_pchData[i])));
}

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    int needed = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A formatting error (negative) and an empty result both leave the string empty.
    if (needed <= 0) {
        va_end(again);
        assign(nullptr, 0);
        return;
    }
    std::string text(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    // The result was built in a separate buffer, so an argument may point at this string's own
    // characters.
    assign(text.data(), needed);
}
