#include "tools/platform/dialogue/ReplayFrames.h"

#include <fstream>

#include "tools/common/RegularFile.h"
#include "tools/platform/dialogue/FrameCutter.h"

namespace platform {

std::vector<ReplayFrame> frames_of_capture(const std::string& bytes) {
    FrameCutter cutter;
    std::vector<Piece> pieces;
    cutter.feed(bytes.data(), bytes.size(), pieces);
    cutter.flush(pieces);
    std::vector<ReplayFrame> frames;
    for (const Piece& piece : pieces) {
        if (piece.kind != Piece::Kind::Candidate) continue;
        frames.push_back(ReplayFrame{static_cast<std::int64_t>(frames.size()) * kCaptureGapMs, piece.bytes});
    }
    return frames;
}

bool load_capture(const std::string& path, std::vector<ReplayFrame>& out, std::string& error) {
    std::string bytes;
    if (!toolfiles::ReadRegularFile(path, kMaxCaptureBytes, bytes, error)) return false;
    out = frames_of_capture(bytes);
    if (out.empty()) {
        error = path + " holds no frame";
        return false;
    }
    return true;
}

bool looks_like_sqlite(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    return in.gcount() == sizeof head && std::string(head, sizeof head) == std::string("SQLite format 3\0", 16);
}

std::int64_t replay_wait_ms(std::int64_t previous_at, std::int64_t at, double speed) {
    if (!(speed > 0) || at <= previous_at) return 0;
    const double wait = static_cast<double>(at - previous_at) / speed;
    return wait >= 3600000.0 ? 3600000 : static_cast<std::int64_t>(wait);
}

}  // namespace platform
