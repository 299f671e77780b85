// The frame scanner: cuts HJ 212 frames out of a received byte stream and
// checks them, with a bounded buffer for a frame TCP cut in two. What it
// finds goes to a sink: each valid frame, each candidate that failed the
// check and every byte it gives up, so a caller that only queues frames and
// one that reports everything run the same cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hj212/frame/Frame.h"

namespace HJ {

// Why the scan gave bytes up (other than a candidate failing the check).
enum class SkipReason {
    BeforeHeader,  // the bytes before a "##"
    NoHeader,      // bytes with no "##" in them, at the end of what was fed
    TooLong,       // from a "##" with no line end within kMaxFrameSize bytes to the next "##"
    Unfinished,    // the pending bytes handed out by flush()
};

// What the scanner found. Pointers are valid during the call only.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A candidate ("##" through its first "\r\n") that passed check_frame.
    virtual void on_frame(const char* frame, std::size_t len) = 0;
    // A candidate that failed check_frame. Its first skipped bytes are given
    // up: all of them, unless a "##" inside it is where the scan goes on (a
    // stray "##" must not take the frame that starts there down with it).
    virtual void on_rejected(const char* candidate, std::size_t len, std::size_t skipped) {
        (void)candidate;
        (void)len;
        (void)skipped;
    }
    // Bytes outside any candidate, given up.
    virtual void on_skipped(const char* bytes, std::size_t len, SkipReason why) {
        (void)bytes;
        (void)len;
        (void)why;
    }
};

// The keyed half of the check, for HJ 212-2025's encrypted frames: their
// cipher bytes may hold a "\r\n" or a "##", so while a key is set a frame's
// end is found by its length field, and a candidate whose CRC fails over
// its bytes may still be a frame whose plaintext it matches.
class FrameDecrypter {
public:
    virtual ~FrameDecrypter() = default;
    // Whether a key is set now. Without one the scan is the plain one.
    virtual bool active() = 0;
    // Whether the candidate, its CP content decrypted, is a valid frame;
    // plain gets that plaintext frame (same length).
    virtual bool decrypt(const char* candidate, std::size_t len, std::string& plain) = 0;
};

// Running totals since construction; fed == frame bytes + skipped + pending.
// Plain integers of the scanning thread: another thread reads a copy taken
// under a lock of its owner.
struct ScanCounters {
    std::uint64_t fed = 0;        // bytes handed to feed()
    std::uint64_t frames = 0;     // candidates that passed the check, decrypted ones included
    std::uint64_t decrypted = 0;  // of those, frames that passed only once decrypted
    std::uint64_t rejected = 0;   // candidates that failed it
    std::uint64_t skipped = 0;    // bytes given up, rejected candidates' included

    // The rejected by the first check they failed; these four add up to
    // rejected. A candidate runs from "##" to its first line end, so a frame
    // with a missing or wrong line end shows as a bad length field.
    std::uint64_t too_short = 0;   // 12 bytes or fewer: "##", then a line end too soon
    std::uint64_t bad_length = 0;  // the length field does not give the candidate's length
    std::uint64_t nul_byte = 0;    // a NUL inside
    std::uint64_t bad_crc = 0;     // the CRC field is no hex or not the segment's CRC
    // Of the rejected, those given up only to a later "##" inside them,
    // where the scan went on (a stray header before a frame).
    std::uint64_t stray_header = 0;

    // Byte runs given up without a check (their bytes are in skipped).
    std::uint64_t too_long = 0;    // from a "##" with no line end within kMaxFrameSize bytes
    std::uint64_t unfinished = 0;  // pending when flush() was called
};

// What _cut_by_length answers besides a frame's end.
constexpr std::size_t kCutNone = static_cast<std::size_t>(-1);  // judge the candidate by its first line end
constexpr std::size_t kCutWait = static_cast<std::size_t>(-2);  // keep it pending for the rest of its length

class FrameScanner {
public:
    // The largest frame the check accepts: "##", four length digits, 9999
    // data bytes, the CRC and CR LF. It bounds what stays pending too.
    static constexpr std::size_t kMaxFrameSize = 10011;

    explicit FrameScanner(FrameSink& sink) : _sink(sink) {}
    FrameScanner(const FrameScanner&) = delete;
    FrameScanner& operator=(const FrameScanner&) = delete;

    // Adds the keyed check (null: none). A decrypted frame reaches the sink
    // as its plaintext.
    void set_decrypter(FrameDecrypter* decrypter) { _decrypter = decrypter; }

    // Scans bytes behind what is pending; only an unfinished tail (at most
    // kMaxFrameSize bytes) stays pending.
    void feed(const char* bytes, std::size_t len);
    // Gives the pending bytes up as Unfinished (the peer went away).
    void flush();
    // Drops the pending bytes and their storage without a report. Swapped
    // with an empty string rather than shrink_to_fit(), which GCC 11 and
    // later route through a GLIBCXX_3.4.29 entry that old panels lack.
    void discard() { std::string().swap(_buffer); }

    const std::string& pending() const { return _buffer; }
    const ScanCounters& counters() const { return _counters; }

private:
    // Scans a span, returns where the bytes still to keep begin.
    std::size_t _scan_span(const char* p, std::size_t n);
    std::size_t _keep_pending(const char* p, std::size_t start, std::size_t n);
    // The keyed cut at a "##": kCutNone, kCutWait, or the end of the frame
    // it accepted.
    std::size_t _cut_by_length(const char* p, std::size_t start, std::size_t n);
    void _skip(const char* p, std::size_t from, std::size_t to, SkipReason why);
    void _count_fault(FrameFault fault);

    FrameSink& _sink;
    FrameDecrypter* _decrypter = nullptr;
    std::string _plain;  // a decrypted frame, its storage reused
    std::string _buffer;
    ScanCounters _counters;
};

}  // namespace HJ
