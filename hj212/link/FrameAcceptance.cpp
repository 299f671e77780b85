// Where the frame scanner's valid frames go: the bounded queue, the frame
// count and its publication on channel 0.
#include "hj212/link/Hj212Link.h"

namespace HJ {

constexpr std::size_t FrameRing::kCapacity;

void HJ212_link::_accept_frame(const char* frame, std::size_t len) {
    {
        // The copy goes into a slot's own storage under the lock: a short
        // memcpy, where a copy outside it would cost a string swap and a
        // queue pop and push besides.
        MutexLock lock(_mutex);
        if (_recv_queue.push(frame, len)) ++_dropped;
    }
    ++_frame_count;
    _publish_count();
}

}  // namespace HJ
