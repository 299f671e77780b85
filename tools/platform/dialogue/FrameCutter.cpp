#include "tools/platform/dialogue/FrameCutter.h"

#include "tools/common/FrameVerdict.h"

namespace vantrel::platform {

using common::check_candidate;
using common::FrameCheck;
using common::Verdict;
using common::verdict_name;

namespace {

// The cutter and its checker share no code with the driver's scan, so the
// two can be checked against each other (see the README).
constexpr std::size_t kNoPair = std::string::npos;

// First i in [from, to - 1) with s[i] == a and s[i + 1] == b, or kNoPair.
std::size_t find_pair(const std::string& s, std::size_t from, std::size_t to, char a, char b) {
    if (from + 1 >= to) return kNoPair;
    const char pair[2] = {a, b};
    const std::size_t i = s.find(pair, from, 2);
    return i != kNoPair && i + 1 < to ? i : kNoPair;
}

void add(std::vector<Piece>& out, Piece::Kind kind, const std::string& s, std::size_t from, std::size_t to,
         std::string reason = {}) {
    if (to <= from) return;
    // Pieces come in stream order: garbage right after garbage of the same
    // kind is one piece, so a run of "#" is not a piece per byte.
    if (kind == Piece::Kind::Garbage && !out.empty() && out.back().kind == Piece::Kind::Garbage &&
        out.back().reason == reason) {
        out.back().bytes.append(s, from, to - from);
        return;
    }
    Piece piece;
    piece.kind = kind;
    piece.bytes.assign(s, from, to - from);
    piece.reason = std::move(reason);
    out.push_back(std::move(piece));
}

// Where the length field of the header at start says the frame ends
// ("##" + 4 digits + segment + CRC + CR LF), or kNoPair for a field that is
// not four digits.
std::size_t declared_end(const std::string& s, std::size_t start) {
    if (start + 6 > s.size()) return kNoPair;
    std::size_t length = 0;
    for (std::size_t i = start + 2; i < start + 6; ++i) {
        if (s[i] < '0' || s[i] > '9') return kNoPair;
        length = length * 10 + static_cast<std::size_t>(s[i] - '0');
    }
    return start + 6 + length + 6;
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether the bytes before a line end at cr close a plain frame: "&&" and
// four hex digits of a CRC.
bool plain_end_before(const std::string& s, std::size_t start, std::size_t cr) {
    if (cr < start + 6 + 6) return false;
    return s[cr - 6] == '&' && s[cr - 5] == '&' && hex_digit(s[cr - 4]) && hex_digit(s[cr - 3]) &&
           hex_digit(s[cr - 2]) && hex_digit(s[cr - 1]);
}

// Whether a valid frame starts at a "##" in [from, to) and ends by its first line end.
bool valid_frame_ahead(const std::string& s, std::size_t from, std::size_t to) {
    for (std::size_t at = find_pair(s, from, to, '#', '#'); at != kNoPair; at = find_pair(s, at + 1, to, '#', '#')) {
        const std::size_t cr = find_pair(s, at + 2, s.size(), '\r', '\n');
        if (cr == kNoPair) return false;
        if (check_candidate(s.data() + at, cr + 2 - at).verdict == Verdict::Ok) return true;
    }
    return false;
}

// A data segment encrypted with SM4 may hold CR LF (and "##", NUL) among
// its cipher bytes, so a first line end inside the CP content that the
// length field does not agree with may not end the frame. Returns the end
// to cut at, the line end's (cr + 2) when it is the frame's end, or kNoPair
// to wait for more bytes.
std::size_t frame_end(const std::string& s, std::size_t start, std::size_t cr) {
    const std::size_t by_length = declared_end(s, start);
    const std::size_t by_line = cr + 2;
    if (by_length == kNoPair || by_length <= by_line) return by_line;
    const std::size_t cp = s.find("CP=&&", start + 6);
    if (cp == std::string::npos || cp + 5 > cr || plain_end_before(s, start, cr)) return by_line;
    if (check_candidate(s.data() + start, by_line - start).verdict == Verdict::Ok) return by_line;
    if (by_length > s.size()) {
        // Not all of it has come: wait, unless a valid frame behind the line
        // end shows this one was not what its length field said.
        return valid_frame_ahead(s, by_line, s.size()) ? by_line : kNoPair;
    }
    if (s[by_length - 2] != '\r' || s[by_length - 1] != '\n' || valid_frame_ahead(s, by_line, by_length)) {
        return by_line;
    }
    return by_length;
}

}  // namespace

void FrameCutter::flush(std::vector<Piece>& out) {
    add(out, Piece::Kind::Garbage, _buffer, 0, _buffer.size(), "unfinished when the station went away");
    _buffer.clear();
}

void FrameCutter::feed(const char* bytes, std::size_t len, std::vector<Piece>& out) {
    if (bytes == nullptr || len == 0) return;
    _buffer.append(bytes, len);
    _buffer.erase(0, cut(out));
}

// Returns how many leading bytes of the buffer are done with.
std::size_t FrameCutter::cut(std::vector<Piece>& out) {
    const std::string& b = _buffer;
    const std::size_t n = b.size();
    std::size_t pos = 0;
    // The line end of a candidate that failed: every "##" inside it shares it.
    std::size_t known_cr = kNoPair;
    // Where a search for the line end found none up to the buffer's end: a
    // later header after it needs no second search over the same bytes.
    std::size_t no_cr_from = kNoPair;
    for (;;) {
        const std::size_t start = find_pair(b, pos, n, '#', '#');
        if (start == kNoPair) {
            // A final "#" may be the first half of a header still on its way.
            const std::size_t keep = (n > pos && b[n - 1] == '#') ? 1 : 0;
            add(out, Piece::Kind::Garbage, b, pos, n - keep, "no frame header");
            return n - keep;
        }
        add(out, Piece::Kind::Garbage, b, pos, start, "before a frame header");
        std::size_t cr = known_cr;
        if (cr == kNoPair && !(no_cr_from != kNoPair && start + 2 >= no_cr_from)) {
            cr = find_pair(b, start + 2, n, '\r', '\n');
            if (cr == kNoPair) no_cr_from = start + 2;
        }
        known_cr = kNoPair;
        if (cr == kNoPair) {
            if (n - start <= kMaxFrame) return start;
            // No valid frame can start here any more; one may start at a later "##".
            const std::size_t next = find_pair(b, start + 1, n, '#', '#');
            const std::size_t stop = next != kNoPair ? next : ((b[n - 1] == '#') ? n - 1 : n);
            add(out, Piece::Kind::Garbage, b, start, stop, "no line end within 10011 bytes");
            if (next == kNoPair) return stop;
            pos = next;
            continue;
        }
        const std::size_t end = _length_cut ? frame_end(b, start, cr) : cr + 2;
        if (end == kNoPair) return start;
        FrameCheck check = check_candidate(b.data() + start, end - start);
        // A frame cut by its length field is whole as it is: a "##" among
        // its cipher bytes starts nothing.
        if (check.verdict != Verdict::Ok && end == cr + 2) {
            // A stray "##" must not hide a frame that starts inside its candidate.
            const std::size_t next = find_pair(b, start + 1, end, '#', '#');
            if (next != kNoPair) {
                add(out, Piece::Kind::Garbage, b, start, next,
                    std::string("stray header (") + verdict_name(check.verdict) + ": " + check.reason + ")");
                pos = next;
                known_cr = cr;
                continue;
            }
        }
        // The check goes with the candidate: whoever records it needs no second one.
        Piece frame;
        frame.kind = Piece::Kind::Candidate;
        frame.bytes.assign(b, start, end - start);
        frame.check = std::move(check);
        out.push_back(std::move(frame));
        pos = end;
    }
}

}  // namespace vantrel::platform
