// The host hands the driver every byte it receives, so it can tell what the
// driver will do with them: it cuts the same stream with the driver's own
// frame scanner and reports each frame the driver drops (and, when asked,
// each one it takes) and the bytes outside any frame. It counts them too,
// by the reason the driver's scanner gives, and counts the frames the
// driver holds: GetData takes one, and a frame arriving while the driver
// holds its 64 drops the oldest, which the script then never sees.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "hj212/frame/FrameScanner.h"
#include "hj212/frame/Sm4.h"
#include "tools/hostrt/Console.h"

namespace vantrel::host {

// What was delivered since the host started, as the driver cut it.
struct DeliveredCounts {
    HJ::ScanCounters scan;
    // Frames dropped from the driver's full queue before the script took
    // them, by the host's reckoning (see frame_taken).
    std::uint64_t undelivered = 0;
};

class DeliveredFrames {
public:
    // The frames the driver keeps for the script.
    static constexpr std::size_t kDriverQueue = 64;

    DeliveredFrames(Console& console, bool decode_valid)
        : _console(console), _decode_valid(decode_valid), _sink(_pieces), _scanner(_sink) {
        _scanner.set_decrypter(&_keyed);
    }
    // Called on the driver's receive thread, with the bytes of one read.
    void feed(const char* bytes, int length);
    // The key the driver was given (empty: none), so that the cut goes on
    // being the driver's: frames by their length field, encrypted ones
    // decrypted. Text that is no key leaves the key as it was, as in the
    // driver.
    void set_key(const std::string& key_text);
    // The script took a frame from the driver's queue (GetData). A frame
    // delivered while the driver scans, taken before it queued it, makes a
    // full queue look one frame fuller for a moment: the count of
    // undelivered frames is the host's reckoning, exact unless the script
    // takes frames while the queue overflows.
    void frame_taken();
    DeliveredCounts counts();

    // What one read came to, in stream order: frames and rejected
    // candidates (isFrame) and skipped bytes with the reason.
    struct Piece {
        bool is_frame = false;
        std::string bytes;
        std::string reason;
    };

private:
    // Collects the scanner's findings; skipped bytes right after skipped
    // bytes for the same reason are one piece, so a run of "#" given up
    // candidate by candidate is one report.
    class Collector final : public HJ::FrameSink {
    public:
        explicit Collector(std::vector<Piece>& out) : _out(out) {}
        void on_frame(const char* frame, std::size_t len) override;
        void on_rejected(const char* candidate, std::size_t len, std::size_t skipped) override;
        void on_skipped(const char* bytes, std::size_t len, HJ::SkipReason why) override;

    private:
        void skip(const char* bytes, std::size_t len, std::string reason);
        std::vector<Piece>& _out;
    };

    // The driver's keyed check, with the key set_key gave; used under _mutex.
    class Keyed final : public HJ::FrameDecrypter {
    public:
        bool active() override { return _has_key; }
        bool decrypt(const char* candidate, std::size_t len, std::string& plain) override;
        void set(const unsigned char* key);  // null: none

    private:
        static const unsigned char kNoKey[HJ::Sm4::kKeySize];
        bool _has_key = false;
        HJ::Sm4 _cipher{kNoKey};
    };

    std::mutex _mutex;
    Keyed _keyed;  // guarded by _mutex
    Console& _console;
    const bool _decode_valid;
    std::vector<Piece> _pieces;      // guarded by m_mutex, empty between reads
    std::size_t _held = 0;           // frames the driver holds; guarded by _mutex
    std::uint64_t _undelivered = 0;  // guarded by _mutex
    Collector _sink;
    HJ::FrameScanner _scanner;
};

}  // namespace vantrel::host
