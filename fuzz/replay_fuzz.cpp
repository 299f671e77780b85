// Replay captures: the frames of any file the platform is told to play,
// and the waits between them at any speed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/platform/dialogue/ReplayFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double)) return 0;
    double speed = 0;
    std::memcpy(&speed, data, sizeof speed);
    const std::string bytes(reinterpret_cast<const char*>(data + sizeof speed), size - sizeof speed);
    const std::vector<vantrel::platform::ReplayFrame> frames = vantrel::platform::frames_of_capture(bytes);
    std::size_t total = 0;
    std::int64_t previous = 0;
    for (const vantrel::platform::ReplayFrame& f : frames) {
        // A frame is bytes of the capture, in the order they came.
        if (f.bytes.empty() || f.bytes.compare(0, 2, "##") != 0 || bytes.find(f.bytes) == std::string::npos)
            std::abort();
        total += f.bytes.size();
        const std::int64_t wait = vantrel::platform::replay_wait_ms(previous, f.at_ms, speed);
        if (wait < 0 || wait > 3600000) std::abort();
        previous = f.at_ms;
    }
    if (total > bytes.size()) std::abort();
    return 0;
}
