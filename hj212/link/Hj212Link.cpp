// Lifecycle of the link object: the receive thread, its start handshake and
// the stop protocol.
#include "hj212/link/Hj212Link.h"

#include <pthread.h>

namespace HJ {

HJ212_link::~HJ212_link() {
    if (_thread.joinable()) stop();
}

void HJ212_link::start() {
    if (_thread.joinable()) return;  // one thread per object
    _thread = std::thread(&HJ212_link::hj212_thread, this);
}

void HJ212_link::release() {
    std::lock_guard<std::mutex> lock(_mutex);
    _started = true;
    _cond.notify_all();
}

void HJ212_link::stop() {
    _stop.store(true);
    {
        // A thread that was never released must wake up to see the stop flag.
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_started) {
            _started = true;
            _cond.notify_all();
        }
    }
    if (!_thread.joinable()) return;
    if (_thread.get_id() == std::this_thread::get_id()) {
        // Joining itself would never return; the thread ends on the flag.
        _thread.detach();
        return;
    }
    _thread.join();
}

void HJ212_link::hj212_thread(HJ212_link* self) {
    if (self == nullptr) return;
    {
        // pthread_cond_wait on the native handles is what the C++ runtime's
        // wait does; calling it here keeps the plug-in off the wait entry
        // that GCC 12's libstdc++ versions GLIBCXX_3.4.30, which older panel
        // firmware lacks.
        std::unique_lock<std::mutex> lock(self->_mutex);
        while (!self->_started) pthread_cond_wait(self->_cond.native_handle(), self->_mutex.native_handle());
    }
    while (!self->_stop.load()) {
        try {
            self->_read_cycle();
        } catch (...) {
            // Out of memory mid-scan: the partial buffer is not worth keeping,
            // and an exception must not end the thread (that would terminate
            // the host).
            self->_scanner.discard();
        }
    }
}

bool HJ212_link::started() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _started;
}

std::size_t HJ212_link::queue_size() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _recv_queue.size();
}

int HJ212_link::take_frame(std::string& out) {
    std::lock_guard<std::mutex> lock(_mutex);
    return _pop_recv_string(out);
}

int HJ212_link::_pop_recv_string(std::string& out) {
    if (_recv_queue.empty()) return -1;
    // A swap rather than a copy: the receive thread recycles the storage of
    // a frame it drops from a full queue.
    out.swap(_recv_queue.front());
    _recv_queue.pop_front();
    return static_cast<int>(_recv_queue.size());
}

}  // namespace HJ
