// The receive counters as another thread reads them: a copy under the
// mutex, refreshed once per scan rather than per frame, all of them at
// once, so that a copy never counts a frame dropped that it does not count
// received.
#include "hj212/link/Hj212Link.h"

namespace HJ {

void HJ212_link::_publish_counters() {
    MutexLock lock(_mutex);
    _counters.scan = _scanner.counters();
    _counters.dropped = _dropped;
}

ReceiveCounters HJ212_link::receive_counters() {
    MutexLock lock(_mutex);
    return _counters;
}

}  // namespace HJ
