// Lifecycle of the link object: the receive thread, its start handshake and
// the stop protocol.
#include "hj212/link/Hj212Link.h"

#include <new>

namespace HJ {

HJ212_link::HJ212_link() { _scanner.set_decrypter(&_keyed); }

HJ212_link::~HJ212_link() {
    if (_thread.joinable()) stop();
    wipe_bytes(_next_key, sizeof _next_key);
}

void HJ212_link::start() {
    if (_thread.joinable()) return;  // one thread per object
    if (!_thread.start(&HJ212_link::hj212_thread, this)) throw std::bad_alloc();
}

void HJ212_link::release() {
    MutexLock lock(_mutex);
    _started = true;
    _cond.notify_all();
}

void HJ212_link::stop() {
    _stop.store(true);
    {
        // A thread that was never released must wake up to see the stop flag.
        MutexLock lock(_mutex);
        if (!_started) {
            _started = true;
            _cond.notify_all();
        }
    }
    if (!_thread.joinable()) return;
    if (_thread.is_current()) {
        // Joining itself would never return; the thread ends on the flag.
        _thread.detach();
        return;
    }
    _thread.join();
}

void HJ212_link::hj212_thread(void* argument) {
    HJ212_link* self = static_cast<HJ212_link*>(argument);
    if (self == nullptr) return;
    {
        MutexLock lock(self->_mutex);
        while (!self->_started) self->_cond.wait(self->_mutex);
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
    MutexLock lock(_mutex);
    return _started;
}

std::size_t HJ212_link::queue_size() {
    MutexLock lock(_mutex);
    return _recv_queue.size();
}

int HJ212_link::take_frame(std::string& out) {
    MutexLock lock(_mutex);
    return _pop_recv_string(out);
}

int HJ212_link::_pop_recv_string(std::string& out) {
    // A swap rather than a copy: the slot keeps out's old storage for the
    // next frame.
    if (!_recv_queue.take(out)) return -1;
    return static_cast<int>(_recv_queue.size());
}

}  // namespace HJ
