/*
 * Puts the received stream through a scanner of its own and reports what comes out. Each feed runs
 * the scanner, whose callbacks on Collector fill _pieces; these then go to the console in stream
 * order and the list is emptied. Alongside, feed raises and frame_taken lowers a running estimate
 * of the driver's queue. One mutex covers scanner, key and counts, because bytes arrive on the
 * receive thread while keys and takes are reported from the script's side.
 */
#include "tools/hostrt/DeliveredFrames.h"

#include "hj212/frame/CpCipher.h"
#include "tools/common/FrameVerdict.h"

namespace vantrel::host {

namespace {

const char* skip_reason(HJ::SkipReason why) {
    switch (why) {
    case HJ::SkipReason::BeforeHeader:
        return "before a frame header";
    case HJ::SkipReason::NoHeader:
        return "no frame header";
    case HJ::SkipReason::TooLong:
        return "no line end within 10011 bytes";
    case HJ::SkipReason::Unfinished:
        return "unfinished when the link closed";
    }
    return "skipped";
}

}  // namespace

void DeliveredFrames::Collector::on_frame(const char* frame, std::size_t len) {
    Piece piece;
    piece.is_frame = true;
    piece.bytes.assign(frame, len);
    _out.push_back(std::move(piece));
}

void DeliveredFrames::Collector::on_rejected(const char* candidate, std::size_t len, std::size_t skipped) {
    if (skipped >= len) {
        // The whole candidate is dropped: the console gives its verdict.
        on_frame(candidate, len);
        return;
    }
    // Only part of the candidate is given up, so just those first bytes are recorded; the check
    // over the full length serves to put the verdict into the reason.
    const common::FrameCheck check = common::check_candidate(candidate, len);
    skip(candidate, skipped,
         std::string("stray header (") + common::verdict_name(check.verdict) + ": " + check.reason + ")");
}

void DeliveredFrames::Collector::on_skipped(const char* bytes, std::size_t len, HJ::SkipReason why) {
    skip(bytes, len, skip_reason(why));
}

void DeliveredFrames::Collector::skip(const char* bytes, std::size_t len, std::string reason) {
    // A frame or a different reason ends the merging, which keeps the pieces in stream order. Feed
    // empties the list, so a run split over two reads still gives two pieces.
    if (!_out.empty() && !_out.back().is_frame && _out.back().reason == reason) {
        _out.back().bytes.append(bytes, len);
        return;
    }
    Piece piece;
    piece.bytes.assign(bytes, len);
    piece.reason = std::move(reason);
    _out.push_back(std::move(piece));
}

// Only gives the cipher something to be built from; _has_key decides whether decryption is tried
// at all.
const unsigned char DeliveredFrames::Keyed::kNoKey[HJ::Sm4::kKeySize] = {};

bool DeliveredFrames::Keyed::decrypt(const char* candidate, std::size_t len, std::string& plain) {
    return _has_key && HJ::decrypt_frame(_cipher, candidate, len, plain);
}

void DeliveredFrames::Keyed::set(const unsigned char* key) {
    _has_key = key != nullptr;
    _cipher = HJ::Sm4(key != nullptr ? key : kNoKey);
}

void DeliveredFrames::set_key(const std::string& key_text) {
    unsigned char key[HJ::Sm4::kKeySize];
    const bool none = key_text.empty();
    if (!none && !HJ::parse_sm4_key(key_text, key)) return;
    // Feed may be scanning on the receive thread, so the key changes between two reads and not in
    // the middle of one.
    std::lock_guard<std::mutex> lock(_mutex);
    _keyed.set(none ? nullptr : key);
    HJ::wipe_bytes(key, sizeof key);
}

void DeliveredFrames::feed(const char* bytes, int length) {
    if (!bytes || length <= 0) return;
    std::lock_guard<std::mutex> lock(_mutex);
    _pieces.clear();
    const std::uint64_t frames_before = _scanner.counters().frames;
    _scanner.feed(bytes, static_cast<std::size_t>(length));
    // Each frame past the queue's room drops the oldest one held.
    const std::uint64_t arrived = _scanner.counters().frames - frames_before;
    // _held never exceeds kDriverQueue, so this cannot wrap. With 62 held and 5 arriving, room is
    // 2: _held becomes 64 and _undelivered grows by 3. Pieces could not be counted instead, since
    // a wholly rejected candidate is marked is_frame too.
    const std::uint64_t room = kDriverQueue - _held;
    const std::uint64_t queued = arrived < room ? arrived : room;
    _held += static_cast<std::size_t>(queued);
    _undelivered += arrived - queued;
    for (const Piece& piece : _pieces) _console.delivered(piece.bytes, piece.is_frame, piece.reason, _decode_valid);
    _pieces.clear();
}

void DeliveredFrames::frame_taken() {
    std::lock_guard<std::mutex> lock(_mutex);
    // A take can be reported before feed has counted its frame; the unsigned count must not wrap
    // below zero then.
    if (_held > 0) --_held;
}

DeliveredCounts DeliveredFrames::counts() {
    std::lock_guard<std::mutex> lock(_mutex);
    DeliveredCounts counts;
    counts.scan = _scanner.counters();
    counts.undelivered = _undelivered;
    return counts;
}

}  // namespace vantrel::host
