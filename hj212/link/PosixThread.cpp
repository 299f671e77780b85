#include "hj212/link/PosixThread.h"

#include <new>

#if defined(__arm__) && defined(__GLIBC__)
// glibc 2.34 moved the thread calls from libpthread into libc under a new
// version, GLIBC_2.34, which a panel's older C library does not define. The
// ARM EABI's first version of each (GLIBC_2.4) is still there as the same
// call, and binding to it lets the plug-in load on every EABI glibc: there
// the calls are found in libpthread, which the plug-in names as needed.
__asm__(".symver pthread_create, pthread_create@GLIBC_2.4");
__asm__(".symver pthread_join, pthread_join@GLIBC_2.4");
__asm__(".symver pthread_detach, pthread_detach@GLIBC_2.4");
#endif

namespace HJ {

namespace {

// What the new thread runs, handed over on its own so that the Thread object
// may be gone (detached and destroyed) before the thread first runs.
struct Start {
    Thread::Body body;
    void* argument;
};

}  // namespace

Thread::~Thread() {
    if (_joinable) detach();
}

bool Thread::start(Body body, void* argument) {
    if (_joinable || body == nullptr) return false;
    // The plain operator new, as every other allocation of the plug-in (a
    // host or test that replaces it sees this one too).
    Start* start = nullptr;
    try {
        start = new Start{body, argument};
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (pthread_create(&_id, nullptr, &Thread::trampoline, start) != 0) {
        delete start;
        return false;
    }
    _joinable = true;
    return true;
}

bool Thread::is_current() const { return _joinable && pthread_equal(_id, pthread_self()) != 0; }

void Thread::join() {
    if (!_joinable) return;
    pthread_join(_id, nullptr);
    _joinable = false;
}

void Thread::detach() {
    if (!_joinable) return;
    pthread_detach(_id);
    _joinable = false;
}

void* Thread::trampoline(void* start) {
    const Start run = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    run.body(run.argument);
    return nullptr;
}

}  // namespace HJ
