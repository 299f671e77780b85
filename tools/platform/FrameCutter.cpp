#include "tools/platform/FrameCutter.h"

#include <cstring>

#include "tools/platform/FrameVerdict.h"

namespace platform {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::size_t find_pair(const std::string& s, std::size_t from, std::size_t to, char a, char b) {
    const char* p = s.data();
    while (from + 1 < to) {
        const void* hit = std::memchr(p + from, a, to - 1 - from);
        if (hit == nullptr) return kNone;
        const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(hit) - p);
        if (p[i + 1] == b) return i;
        from = i + 1;
    }
    return kNone;
}

void add(std::vector<Piece>& out, Piece::Kind kind, const std::string& s, std::size_t from, std::size_t to,
         std::string reason = {}) {
    if (to <= from) return;
    Piece piece;
    piece.kind = kind;
    piece.bytes.assign(s, from, to - from);
    piece.reason = std::move(reason);
    out.push_back(std::move(piece));
}

}  // namespace

void FrameCutter::feed(const char* bytes, std::size_t len, std::vector<Piece>& out) {
    if (bytes == nullptr || len == 0) return;
    _buffer.append(bytes, len);
    _buffer.erase(0, _cut(out));
}

// Returns how many leading bytes of the buffer are done with.
std::size_t FrameCutter::_cut(std::vector<Piece>& out) {
    const std::string& b = _buffer;
    const std::size_t n = b.size();
    std::size_t pos = 0;
    // The line end of a candidate that failed: every "##" inside it shares it.
    std::size_t known_cr = kNone;
    for (;;) {
        const std::size_t start = find_pair(b, pos, n, '#', '#');
        if (start == kNone) {
            // A final "#" may be the first half of a header still on its way.
            const std::size_t keep = (n > pos && b[n - 1] == '#') ? 1 : 0;
            add(out, Piece::Kind::Garbage, b, pos, n - keep, "no frame header");
            return n - keep;
        }
        add(out, Piece::Kind::Garbage, b, pos, start, "before a frame header");
        const std::size_t cr = known_cr != kNone ? known_cr : find_pair(b, start + 2, n, '\r', '\n');
        known_cr = kNone;
        if (cr == kNone) {
            if (n - start <= kMaxFrame) return start;
            // No valid frame can start here any more; one may start at a later "##".
            const std::size_t next = find_pair(b, start + 1, n, '#', '#');
            const std::size_t stop = next != kNone ? next : ((b[n - 1] == '#') ? n - 1 : n);
            add(out, Piece::Kind::Garbage, b, start, stop, "no line end within 10011 bytes");
            if (next == kNone) return stop;
            pos = next;
            continue;
        }
        const std::size_t end = cr + 2;
        const FrameCheck check = check_candidate(b.data() + start, end - start);
        if (check.verdict != Verdict::Ok) {
            // A stray "##" must not hide a frame that starts inside its candidate.
            const std::size_t next = find_pair(b, start + 1, end, '#', '#');
            if (next != kNone) {
                add(out, Piece::Kind::Garbage, b, start, next,
                    std::string("stray header (") + verdict_name(check.verdict) + ": " + check.reason + ")");
                pos = next;
                known_cr = cr;
                continue;
            }
        }
        add(out, Piece::Kind::Candidate, b, start, end);
        pos = end;
    }
}

}  // namespace platform
