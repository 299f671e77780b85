// Where the frame scanner's valid frames go: the bounded queue, the frame
// count and its publication on channel 0.
#include <utility>

#include "hj212/link/Hj212Link.h"

namespace HJ {

void HJ212_link::_accept_frame(const char* frame, std::size_t len) {
    // Copied outside the lock into the storage of the last dropped frame, so
    // a full queue costs no allocation per frame.
    _spare.assign(frame, len);
    std::string dropped;
    {
        MutexLock lock(_mutex);
        if (_recv_queue.size() >= _max_queue_size) _pop_recv_string(dropped);
        _recv_queue.push_back(std::move(_spare));
    }
    _spare.clear();
    _spare.swap(dropped);
    ++_frame_count;
    _publish_count();
}

}  // namespace HJ
