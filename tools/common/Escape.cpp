/*
 * Turns bytes into printable ASCII and back, in one pass each way and with no state kept between
 * calls. Escaping doubles each backslash, so unescaping its output gives back the same bytes. Text
 * written by hand may hold stray backslashes, and these pass through instead of failing the call.
 */
#include "tools/common/Escape.h"

namespace vantrel::common {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string escape_bytes(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        // Where char is signed, a byte such as 0xE4 would be negative and c >> 4 would index
        // before digits; unsigned, it gives digits[14] and digits[4], so \xE4.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += ch;
            } else {
                out += "\\x";
                out += digits[c >> 4];
                out += digits[c & 0xF];
            }
        }
    }
    return out;
}

std::string unescape_bytes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied like an ordinary
        // character.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
        case 'r':
            out += '\r';
            ++i;
            continue;
        case 'n':
            out += '\n';
            ++i;
            continue;
        case 't':
            out += '\t';
            ++i;
            continue;
        case '\\':
            out += '\\';
            ++i;
            continue;
        case 'x':
            // i + 3 is the second digit's index, so both must lie inside the text. \x4A gives 4 *
            // 16 + 10 = 74, 'J'.
            if (i + 3 < text.size() && hex_value(text[i + 2]) >= 0 && hex_value(text[i + 3]) >= 0) {
                out += static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]));
                i += 3;
                continue;
            }
            break;
        default:
            break;
        }
        // Kept as written; the character after it is copied on the next turn.
        out += '\\';
    }
    return out;
}

}  // namespace vantrel::common
