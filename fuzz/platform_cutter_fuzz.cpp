// The platform's frame cutter on a byte stream cut into reads of varying
// size, and the verdict and event of every piece. Input: one byte that
// seeds the read sizes, then the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/common/FrameVerdict.h"
#include "tools/platform/dialogue/Events.h"
#include "tools/platform/dialogue/FrameCutter.h"

namespace {
constexpr std::size_t kMaxRead = 700;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    unsigned seed = data[0];
    const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    vantrel::platform::FrameCutter cutter;
    std::vector<vantrel::platform::Piece> pieces;
    for (std::size_t at = 0; at < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t n = std::min<std::size_t>(1 + (seed >> 16) % kMaxRead, stream.size() - at);
        cutter.feed(stream.data() + at, n, pieces);
        at += n;
        // The buffer never holds more than the longest frame.
        if (cutter.pending() > vantrel::platform::FrameCutter::kMaxFrame) std::abort();
    }
    cutter.flush(pieces);
    // Every byte received ends up in exactly one piece, in order.
    std::string again;
    std::size_t shown = 0;
    for (const vantrel::platform::Piece& piece : pieces) {
        again += piece.bytes;
        if (piece.kind == vantrel::platform::Piece::Kind::Candidate) {
            // A line end that comes in the read which takes a header's bytes
            // past the longest frame still closes a candidate: never more than
            // the buffer's bytes and that read, and never a valid frame.
            const std::size_t longest = vantrel::platform::FrameCutter::kMaxFrame;
            if (piece.bytes.size() > longest + kMaxRead) std::abort();
            const vantrel::common::FrameCheck check = vantrel::common::check_candidate(piece.bytes);
            if (piece.bytes.size() > longest && check.verdict == vantrel::common::Verdict::Ok) std::abort();
        }
        // The events of the first pieces: rendering every one of a stream
        // of tiny pieces would spend the run on JSON, not on the cutter.
        if (shown++ < 4) {
            const vantrel::common::Event event = vantrel::platform::piece_event(1, piece);
            (void)vantrel::platform::render_text(event);
            (void)vantrel::common::event_json(event);
        }
    }
    if (again != stream) std::abort();
    return 0;
}
