#include "tools/host/DeliveredFrames.h"

#include <vector>

namespace hostrt {

void DeliveredFrames::Feed(const char* bytes, int length) {
    if (!bytes || length <= 0) return;
    std::vector<platform::Piece> pieces;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cutter.feed(bytes, static_cast<std::size_t>(length), pieces);
    for (const platform::Piece& piece : pieces)
        m_console.Delivered(piece.bytes, piece.kind == platform::Piece::Kind::Candidate, piece.reason, m_decodeValid);
}

}  // namespace hostrt
