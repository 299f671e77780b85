/*
 * Turns a script's list of CNs into a bitmap and reads the CN out of a segment's header. Send
 * joins the two: it looks up the header's CN in the bitmap to decide whether to encrypt the CP
 * content.
 */
#include "hj212/commands/UploadSettings.h"

#include <cstring>

namespace HJ {

namespace {

bool is_separator(char c) { return c == ';' || c == ',' || c == ' ' || c == '\t'; }

// One to four digits as a number, or -1.
int read_cn(const std::string& text, std::size_t from, std::size_t to) {
    // Four digits at most keep the number within 9999, the last CN the bitmap has a bit for.
    if (to <= from || to - from > 4) return -1;
    int value = 0;
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Both ends are included and must lie in 0 to 9999. CN 2011 is bit 3 of byte 251, since 251 * 8 +
// 3 = 2011.
void add_range(unsigned char* bits, int from, int to) {
    for (int cn = from; cn <= to; ++cn) bits[cn / 8] = static_cast<unsigned char>(bits[cn / 8] | (1u << (cn % 8)));
}

}  // namespace

const unsigned char UploadSettings::kNoKey[Sm4::kKeySize] = {};

CnSet::CnSet() {
    std::memset(_bits, 0, sizeof _bits);
    add_range(_bits, 2000, 2999);
    add_range(_bits, 1014, 1014);
    add_range(_bits, 3020, 3020);
}

bool CnSet::parse(const std::string& text) {
    // Built aside and copied at the end, so a bad token late in the list leaves the current set as
    // it was.
    unsigned char bits[kCount / 8];
    std::memset(bits, 0, sizeof bits);
    std::size_t i = 0;
    bool none = false;
    bool any = false;
    while (i < text.size()) {
        if (is_separator(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !is_separator(text[end])) ++end;
        const std::string token = text.substr(i, end - i);
        i = end;
        if (token == "none") {
            none = true;
            continue;
        }
        const std::size_t dash = token.find('-');
        const int from = read_cn(token, 0, dash == std::string::npos ? token.size() : dash);
        const int to = dash == std::string::npos ? from : read_cn(token, dash + 1, token.size());
        // The second test also catches an unreadable upper end: "2000-" gives to = -1, which is
        // below from.
        if (from < 0 || to < from) return false;
        add_range(bits, from, to);
        any = true;
    }
    // "none" beside CNs is a contradiction, not a list.
    if (none && any) return false;
    std::memcpy(_bits, bits, sizeof bits);
    return true;
}

int segment_cn(const std::string& segment) {
    // Only the header counts: the CP content may hold anything.
    const std::size_t cp = segment.find("CP=");
    const std::size_t header_end = cp == std::string::npos ? segment.size() : cp;
    std::size_t at = 0;
    for (;;) {
        // Compared only at the start of a field, so "CN=" in the middle of another field's value
        // is not taken.
        if (segment.compare(at, 3, "CN=") == 0) {
            std::size_t end = at + 3;
            while (end < header_end && segment[end] != ';') ++end;
            // In "ST=32;CN=2011;CP=&&" the digits run from 9 to 13, giving 2011; "CN=201" gives
            // -1, which no set contains.
            return end - (at + 3) == 4 ? read_cn(segment, at + 3, end) : -1;
        }
        const std::size_t semicolon = segment.find(';', at);
        if (semicolon == std::string::npos || semicolon + 1 >= header_end) return -1;
        at = semicolon + 1;
    }
}

}  // namespace HJ
