// Frames to play back to each station that connects: from a capture file of
// raw frames or from a stored run, each with its time from the first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::platform {

struct ReplayFrame {
    std::int64_t at_ms = 0;  // since the first frame
    std::string bytes;
};

// A capture has no times: its frames are taken as one second apart.
constexpr std::int64_t kCaptureGapMs = 1000;
constexpr std::size_t kMaxCaptureBytes = 64u << 20;

// The frames cut out of raw bytes ("##" to CR LF, as a station's link
// would cut them); bytes between frames are left out.
std::vector<ReplayFrame> frames_of_capture(const std::string& bytes);
bool load_capture(const std::string& path, std::vector<ReplayFrame>& out, std::string& error);
// Whether a file starts as a SQLite database does.
bool looks_like_sqlite(const std::string& path);

// The wait before a frame after the one before it at speed (1 = the
// original pace, N = N times faster, 0 = no wait), at most an hour.
std::int64_t replay_wait_ms(std::int64_t previous_at, std::int64_t at, double speed);

}  // namespace vantrel::platform
