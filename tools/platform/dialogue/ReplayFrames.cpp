/*
 * Turns a raw capture into timed frames, tells a SQLite file by its first bytes, and works out the
 * pause between two frames.
 */
#include "tools/platform/dialogue/ReplayFrames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/common/RegularFile.h"
#include "tools/platform/dialogue/FrameCutter.h"

namespace vantrel::platform {

std::vector<ReplayFrame> frames_of_capture(const std::string& bytes) {
    FrameCutter cutter;
    std::vector<Piece> pieces;
    cutter.feed(bytes.data(), bytes.size(), pieces);
    // A frame cut off at the end of the capture comes out here as garbage, so it is not replayed.
    cutter.flush(pieces);
    std::vector<ReplayFrame> frames;
    for (const Piece& piece : pieces) {
        if (piece.kind != Piece::Kind::Candidate) continue;
        // Counted by frames kept, not by pieces: two frames with garbage between them still get 0
        // and 1000 ms.
        frames.push_back(ReplayFrame{static_cast<std::int64_t>(frames.size()) * kCaptureGapMs, piece.bytes});
    }
    return frames;
}

bool load_capture(const std::string& path, std::vector<ReplayFrame>& out, std::string& error) {
    std::string bytes;
    if (!common::read_regular_file(path, kMaxCaptureBytes, bytes, error)) return false;
    out = frames_of_capture(bytes);
    if (out.empty()) {
        error = path + " holds no frame";
        return false;
    }
    return true;
}

bool looks_like_sqlite(const std::string& path) {
    // Not waited on: a FIFO or a device is no store (the capture reader
    // then refuses it with its reason).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    char head[16] = {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const ssize_t got = regular ? ::read(fd, head, sizeof head) : 0;
    ::close(fd);
    // The length 16 takes in the zero byte at the end, which a plain C string would drop.
    return got == static_cast<ssize_t>(sizeof head) &&
           std::string(head, sizeof head) == std::string("SQLite format 3\0", 16);
}

std::int64_t replay_wait_ms(std::int64_t previous_at, std::int64_t at, double speed) {
    // Written as a negated test so that NaN gives no wait either. Frames 2000 ms apart at speed 4
    // wait 500 ms.
    if (!(speed > 0) || at <= previous_at) return 0;
    const double wait = static_cast<double>(at - previous_at) / speed;
    // Compared before the cast, since a tiny speed can give a double that no int64 holds.
    return wait >= 3600000.0 ? 3600000 : static_cast<std::int64_t>(wait);
}

}  // namespace vantrel::platform
