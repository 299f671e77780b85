// The host hands the driver every byte it receives, so it can tell what the
// driver will do with them: it cuts the same stream with the platform
// simulator's cutter and verdicts and reports each frame the driver drops
// (and, when asked, each one it takes).
#pragma once

#include <mutex>

#include "tools/common/FrameCutter.h"
#include "tools/host/Console.h"

namespace hostrt {

class DeliveredFrames {
public:
    DeliveredFrames(Console& console, bool decodeValid) : m_console(console), m_decodeValid(decodeValid) {}
    // Called on the driver's receive thread, with the bytes of one read.
    void Feed(const char* bytes, int length);

private:
    std::mutex m_mutex;
    Console& m_console;
    const bool m_decodeValid;
    platform::FrameCutter m_cutter;
};

}  // namespace hostrt
