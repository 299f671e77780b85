// The keyed cut: while a key is set, a candidate's end is where its length
// field says, since an encrypted frame's cipher bytes may hold a "\r\n".
// Anything this cut does not accept is judged by the plain rules after it,
// so every frame valid without a key is valid with one.
#include <cstring>

#include "hj212/frame/FindPair.h"
#include "hj212/frame/Frame.h"
#include "hj212/frame/FrameScanner.h"

namespace HJ {

namespace {

// Exactly four decimal digits, or -1.
long strict_length(const char* f) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        if (f[i] < '0' || f[i] > '9') return -1;
        value = value * 10 + (f[i] - '0');
    }
    return value;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether the bytes before a line end at cr end a frame: "&&" and four hex
// digits. Cipher bytes do that about once in a billion; a plain frame whose
// length field is wrong always does, and is judged at once.
bool ends_like_a_frame(const char* p, std::size_t start, std::size_t cr) {
    if (cr < start + 6 + 6) return false;
    const char* crc = p + cr - 4;
    return crc[-2] == '&' && crc[-1] == '&' && is_hex(crc[0]) && is_hex(crc[1]) && is_hex(crc[2]) && is_hex(crc[3]);
}

// Whether "CP=&&" begins before the line end, so that the line end lies
// where cipher bytes would be.
bool line_end_inside_content(const char* p, std::size_t start, std::size_t cr) {
    static const char kCp[] = "CP=&&";
    for (std::size_t i = start + 6; i + 5 <= cr; ++i)
        if (p[i] == 'C' && std::memcmp(p + i, kCp, 5) == 0) return true;
    return false;
}

// Whether a frame valid by the plain rules lies in p[from, n): then what
// came before it was no encrypted frame waiting for its tail, but junk the
// plain rules give up. The search stops at the first candidate whose length
// field fits it, valid or not, so it costs one CRC at most.
bool valid_frame_ahead(const char* p, std::size_t from, std::size_t n) {
    std::size_t cr = kNoPair;
    for (std::size_t at = find_pair(p, from, n, '#', '#'); at != kNoPair; at = find_pair(p, at + 1, n, '#', '#')) {
        if (cr == kNoPair || cr < at + 2) cr = find_pair(p, at + 2, n, '\r', '\n');
        if (cr == kNoPair) return false;
        const std::size_t len = cr + 2 - at;
        if (check_frame(p + at, len)) return true;
        if (len >= kFrameOverhead && strict_length(p + at + 2) == static_cast<long>(len - kFrameOverhead)) return false;
    }
    return false;
}

// Whether the plain rules find a valid frame at a "##" inside the candidate
// p[start, end), whose own plain cut (at its first line end) is no valid
// frame: the plain rules would reject it and take that frame, so the keyed
// cut must not swallow it. Each "##" costs a length check, and only a
// candidate whose length fits its line end a CRC; candidates sharing a line
// end cannot both fit, so the CRCs cover each byte once at most.
bool plain_frame_inside(const char* p, std::size_t start, std::size_t end) {
    std::size_t cr = kNoPair;
    for (std::size_t at = find_pair(p, start + 1, end, '#', '#'); at != kNoPair;
         at = find_pair(p, at + 1, end, '#', '#')) {
        if (cr == kNoPair || cr < at + 2) cr = find_pair(p, at + 2, end, '\r', '\n');
        if (cr == kNoPair) return false;
        if (check_frame(p + at, cr + 2 - at)) return true;
    }
    return false;
}

}  // namespace

std::size_t FrameScanner::_cut_by_length(const char* p, std::size_t start, std::size_t n) {
    if (n - start < 6) return kCutNone;
    const long declared = strict_length(p + start + 2);
    if (declared < 0) return kCutNone;
    const std::size_t end = start + static_cast<std::size_t>(declared) + kFrameOverhead;
    if (end <= n) {
        if (p[end - 2] != '\r' || p[end - 1] != '\n') return kCutNone;
        // A candidate that holds a line end before its own, or whose CRC
        // fails over its bytes, is one the plain rules reject; a valid frame
        // they would find inside it wins over the cut by length.
        if (check_frame(p + start, end - start)) {
            if (find_pair(p, start + 2, end, '\r', '\n') != end - 2 && plain_frame_inside(p, start, end))
                return kCutNone;
            ++_counters.frames;
            _sink.on_frame(p + start, end - start);
            return end;
        }
        if (!_decrypter->decrypt(p + start, end - start, _plain)) return kCutNone;
        if (plain_frame_inside(p, start, end)) return kCutNone;
        ++_counters.frames;
        ++_counters.decrypted;
        _sink.on_frame(_plain.data(), _plain.size());
        return end;
    }
    // Not all here yet. Waiting is only worth it when the plain rules would
    // reject the candidate at a line end that may be cipher bytes; anything
    // else they judge now. A wait lasts until the declared length is here,
    // at most kMaxFrameSize bytes from the "##", or until a valid frame
    // arrives behind it.
    const std::size_t cr = find_pair(p, start + 2, n, '\r', '\n');
    if (cr == kNoPair || ends_like_a_frame(p, start, cr) || !line_end_inside_content(p, start, cr)) return kCutNone;
    // A valid frame behind the line end: the candidate was junk, and must
    // not hold that frame up.
    if (valid_frame_ahead(p, cr + 2, n)) return kCutNone;
    return kCutWait;
}

}  // namespace HJ
