/*
 * Finds which encoding a byte string is in by trying ASCII, UTF-8 and GB18030 in that order, and
 * returns the text as UTF-8. decode() lets iconv judge validity, and bytes that fail all three
 * tries come back escaped; display_text() also escapes control characters in text that did decode.
 */
#include "tools/common/TextDecode.h"

#include <iconv.h>
#include <cerrno>

#include "tools/common/Escape.h"

namespace vantrel::common {

namespace {

// Strict conversion to UTF-8 by the system library: false on any byte
// sequence that is not valid in `from`, or cut off at the end.
bool to_utf8(const char* from, const std::string& bytes, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    std::string in = bytes;
    char* src = in.empty() ? nullptr : &in[0];
    std::size_t left = in.size();
    char buffer[1024];
    bool ok = true;
    while (left > 0) {
        char* dst = buffer;
        std::size_t room = sizeof buffer;
        const std::size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        // E2BIG only means the 1024-byte buffer is full, so the loop goes on with the rest; EILSEQ
        // or EINVAL ends the conversion as invalid.
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

bool is_ascii(const std::string& bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string escape_controls(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up are parts of multi-byte UTF-8 characters and must pass unchanged;
        // 0x7F is escaped with the controls.
        if (c >= 0x80 || (c >= 0x20 && c < 0x7F && c != '\\')) out += ch;
        else out += escape_bytes(std::string(1, ch));
    }
    return out;
}

}  // namespace

const char* encoding_name(Encoding e) {
    switch (e) {
    case Encoding::Ascii:
        return "ascii";
    case Encoding::Utf8:
        return "utf-8";
    case Encoding::Gb18030:
        return "gb18030";
    case Encoding::Invalid:
        return "invalid";
    }
    return "invalid";
}

Decoded decode(const std::string& bytes) {
    Decoded d;
    if (is_ascii(bytes)) {
        d.utf8 = bytes;
        return d;
    }
    if (to_utf8("UTF-8", bytes, d.utf8)) {
        d.encoding = Encoding::Utf8;
        return d;
    }
    if (to_utf8("GB18030", bytes, d.utf8)) {
        d.encoding = Encoding::Gb18030;
        return d;
    }
    d.encoding = Encoding::Invalid;
    d.utf8 = escape_bytes(bytes);
    return d;
}

std::string display_text(const std::string& bytes) {
    const Decoded d = decode(bytes);
    // Invalid bytes were already escaped by decode(), and a second pass would escape their
    // backslashes again.
    return d.encoding == Encoding::Invalid ? d.utf8 : escape_controls(d.utf8);
}

}  // namespace vantrel::common
