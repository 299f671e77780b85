/*
 * Cuts the bytes of each read into pieces and reports them to the console. The Collector callbacks
 * record whole frames, good or bad, and runs of skipped bytes; Feed empties m_pieces, feeds the
 * scanner, then hands the pieces over in order.
 */
#include "tools/host/DeliveredFrames.h"

#include "tools/common/FrameVerdict.h"

namespace hostrt {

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
    piece.isFrame = true;
    piece.bytes.assign(frame, len);
    m_out.push_back(std::move(piece));
}

void DeliveredFrames::Collector::on_rejected(const char* candidate, std::size_t len, std::size_t skipped) {
    // If 3 bytes of a 40-byte candidate are skipped, those 3 alone are reported, as a stray header
    // with the verdict on the candidate.
    if (skipped >= len) {
        // The whole candidate is dropped: the console gives its verdict.
        on_frame(candidate, len);
        return;
    }
    const platform::FrameCheck check = platform::check_candidate(candidate, len);
    skip(candidate, skipped,
         std::string("stray header (") + platform::verdict_name(check.verdict) + ": " + check.reason + ")");
}

void DeliveredFrames::Collector::on_skipped(const char* bytes, std::size_t len, HJ::SkipReason why) {
    skip(bytes, len, skip_reason(why));
}

void DeliveredFrames::Collector::skip(const char* bytes, std::size_t len, std::string reason) {
    // Neighbouring runs with the same reason become one piece: 3 and 5 bytes give one of 8. A
    // frame between them keeps them apart.
    if (!m_out.empty() && !m_out.back().isFrame && m_out.back().reason == reason) {
        m_out.back().bytes.append(bytes, len);
        return;
    }
    Piece piece;
    piece.bytes.assign(bytes, len);
    piece.reason = std::move(reason);
    m_out.push_back(std::move(piece));
}

void DeliveredFrames::Feed(const char* bytes, int length) {
    if (!bytes || length <= 0) return;
    // Held until the pieces are reported, so a second call cannot clear or mix them.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pieces.clear();
    m_scanner.feed(bytes, static_cast<std::size_t>(length));
    for (const Piece& piece : m_pieces) m_console.Delivered(piece.bytes, piece.isFrame, piece.reason, m_decodeValid);
    m_pieces.clear();
}

}  // namespace hostrt
