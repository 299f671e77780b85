// Each call scans the buffer in place and compacts it once at the end, so
// every byte is touched a bounded number of times whatever the burst size.
// When nothing is pending the new bytes are scanned where they are and only
// the unfinished tail is copied.
#include "hj212/frame/FrameScanner.h"

#include "hj212/frame/FindPair.h"
#include "hj212/frame/Frame.h"

namespace HJ {

constexpr std::size_t FrameScanner::kMaxFrameSize;

void FrameScanner::feed(const char* bytes, std::size_t len) {
    if (bytes == nullptr || len == 0) return;
    _counters.fed += len;
    if (_buffer.empty()) {
        const std::size_t keep = _scan_span(bytes, len);
        _buffer.assign(bytes + keep, len - keep);
        return;
    }
    _buffer.append(bytes, len);
    _buffer.erase(0, _scan_span(_buffer.data(), _buffer.size()));
}

void FrameScanner::flush() {
    _skip(_buffer.data(), 0, _buffer.size(), SkipReason::Unfinished);
    _buffer.clear();
}

void FrameScanner::_skip(const char* p, std::size_t from, std::size_t to, SkipReason why) {
    if (to <= from) return;
    if (why == SkipReason::TooLong) ++_counters.too_long;
    if (why == SkipReason::Unfinished) ++_counters.unfinished;
    _counters.skipped += to - from;
    _sink.on_skipped(p + from, to - from, why);
}

// A candidate here starts "##" and ends at its first "\r\n", so only these
// four checks can fail; the other two faults are counted nowhere.
void FrameScanner::_count_fault(FrameFault fault) {
    switch (fault) {
    case FrameFault::TooShort:
        ++_counters.too_short;
        break;
    case FrameFault::Length:
        ++_counters.bad_length;
        break;
    case FrameFault::Nul:
        ++_counters.nul_byte;
        break;
    case FrameFault::Crc:
        ++_counters.bad_crc;
        break;
    default:
        break;
    }
}

// Where the bytes to keep begin when the candidate at start has no line end
// yet among the n bytes: start, or past it once it grew too long.
std::size_t FrameScanner::_keep_pending(const char* p, std::size_t start, std::size_t n) {
    if (n - start <= kMaxFrameSize) return start;
    // Too long to become a frame. Like a failed candidate it only gives way
    // to the next "##" inside it, so a frame that began in the junk is kept.
    // No "\r\n" follows start, so each later "##" is given up the same way
    // until one lies within kMaxFrameSize of the end: search from there.
    const std::size_t from = n - kMaxFrameSize > start + 1 ? n - kMaxFrameSize : start + 1;
    std::size_t next = find_pair(p, from, n, '#', '#');
    // A final "#" may be the first half of a "##" still on its way.
    if (next == kNoPair) next = p[n - 1] == '#' ? n - 1 : n;
    _skip(p, start, next, SkipReason::TooLong);
    return next;
}

std::size_t FrameScanner::_scan_span(const char* p, std::size_t n) {
    std::size_t pos = 0;
    // The line end of the candidate that just failed: a later "##" inside it
    // ends at the same "\r\n", so it is not searched for again.
    std::size_t known_cr = kNoPair;
    for (;;) {
        const std::size_t start = find_pair(p, pos, n, '#', '#');
        if (start == kNoPair) {
            // A final "#" may be the first half of a "##" still on its way.
            const std::size_t keep = (n > pos && p[n - 1] == '#') ? n - 1 : n;
            _skip(p, pos, keep, SkipReason::NoHeader);
            return keep;
        }
        _skip(p, pos, start, SkipReason::BeforeHeader);
        if (_decrypter != nullptr && _decrypter->active()) {
            const std::size_t cut = _cut_by_length(p, start, n);
            if (cut == kCutWait) return start;
            if (cut != kCutNone) {
                known_cr = kNoPair;
                pos = cut;
                continue;
            }
        }
        const std::size_t cr = known_cr != kNoPair ? known_cr : find_pair(p, start + 2, n, '\r', '\n');
        known_cr = kNoPair;
        if (cr == kNoPair) return _keep_pending(p, start, n);
        const std::size_t end = cr + 2;
        const FrameFault fault = frame_fault(p + start, end - start);
        if (fault == FrameFault::None) {
            ++_counters.frames;
            _sink.on_frame(p + start, end - start);
            pos = end;
            continue;
        }
        // A stray "##" must not take a valid frame that begins inside its
        // candidate down with it: rescan from the next "##" in the candidate.
        const std::size_t next = find_pair(p, start + 1, end, '#', '#');
        if (next != kNoPair) {
            known_cr = cr;
            pos = next;
        } else {
            pos = end;
        }
        ++_counters.rejected;
        _count_fault(fault);
        if (pos != end) ++_counters.stray_header;
        _counters.skipped += pos - start;
        _sink.on_rejected(p + start, end - start, pos - start);
    }
}

}  // namespace HJ
