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
        const std::size_t end = cr + 2;
        FrameCheck check = check_candidate(b.data() + start, end - start);
        if (check.verdict != Verdict::Ok) {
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
