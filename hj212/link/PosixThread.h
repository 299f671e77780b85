// The receive thread's primitives on POSIX threads directly: a mutex, a
// condition and a joinable thread. std::thread, std::condition_variable and
// std::mutex would do the same, but their out-of-line code is versioned
// entries of libstdc++ (std::thread's start is GLIBCXX_3.4.22, GCC 6) that
// the C++ runtime of older panel firmware does not export; these reach only
// libpthread/libc entries every ARM EABI glibc has.
#pragma once

#include <pthread.h>

namespace HJ {

// A non-recursive mutex (BasicLockable, so std::lock_guard takes it too).
class Mutex {
public:
    Mutex() = default;
    ~Mutex() { pthread_mutex_destroy(&_mutex); }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() { pthread_mutex_lock(&_mutex); }
    void unlock() { pthread_mutex_unlock(&_mutex); }
    bool try_lock() { return pthread_mutex_trylock(&_mutex) == 0; }
    pthread_mutex_t* native_handle() { return &_mutex; }

private:
    // Static initialisation cannot fail, unlike pthread_mutex_init.
    pthread_mutex_t _mutex = PTHREAD_MUTEX_INITIALIZER;
};

// Holds a Mutex for a scope.
class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : _mutex(mutex) { _mutex.lock(); }
    ~MutexLock() { _mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& _mutex;
};

class Condition {
public:
    Condition() = default;
    ~Condition() { pthread_cond_destroy(&_cond); }
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // Caller holds mutex; may wake without a notify, so wait in a loop.
    void wait(Mutex& mutex) { pthread_cond_wait(&_cond, mutex.native_handle()); }
    void notify_all() { pthread_cond_broadcast(&_cond); }

private:
    pthread_cond_t _cond = PTHREAD_COND_INITIALIZER;
};

// One thread running a plain function. Unlike std::thread, a thread that
// cannot be created is an answer (start returns false), not an exception,
// and destroying a joinable Thread detaches it instead of terminating the
// process; its owner joins it before that.
class Thread {
public:
    typedef void (*Body)(void* argument);

    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs body(argument) on a new thread; false when the system has none
    // to give (or this object already runs one).
    bool start(Body body, void* argument);
    bool joinable() const { return _joinable; }
    // Whether the calling thread is this one.
    bool is_current() const;
    // Waits for the thread's end. Not from the thread itself.
    void join();
    // Lets the thread end on its own.
    void detach();

private:
    static void* trampoline(void* start);

    pthread_t _id{};
    bool _joinable = false;
};

}  // namespace HJ
