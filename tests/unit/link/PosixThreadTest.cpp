#include <gtest/gtest.h>

#include <atomic>

#include "hj212/link/PosixThread.h"

namespace {

// What a body sees and does: waits under the mutex for the go flag, records
// whether it runs on the Thread it was started by, and finishes.
struct Shared {
    HJ::Mutex mutex;
    HJ::Condition cond;
    bool go = false;  // guarded by mutex
    int runs = 0;     // guarded by mutex
    HJ::Thread* self = nullptr;
    std::atomic<bool> was_current{false};
    std::atomic<bool> finished{false};
};

void wait_then_finish(void* argument) {
    Shared* shared = static_cast<Shared*>(argument);
    HJ::MutexLock lock(shared->mutex);
    while (!shared->go) shared->cond.wait(shared->mutex);
    ++shared->runs;
    shared->was_current.store(shared->self != nullptr && shared->self->is_current());
    shared->finished.store(true);
}

void release(Shared& shared) {
    HJ::MutexLock lock(shared.mutex);
    shared.go = true;
    shared.cond.notify_all();
}

TEST(PosixThread, RunsTheBodyWithItsArgumentAndJoinWaitsForItsEnd) {
    Shared shared;
    HJ::Thread thread;
    shared.self = &thread;
    ASSERT_TRUE(thread.start(&wait_then_finish, &shared));
    EXPECT_TRUE(thread.joinable());
    EXPECT_FALSE(thread.is_current());
    EXPECT_FALSE(shared.finished.load());  // it waits for the go flag
    release(shared);
    thread.join();
    EXPECT_TRUE(shared.finished.load());
    EXPECT_TRUE(shared.was_current.load());
    EXPECT_FALSE(thread.joinable());
    EXPECT_FALSE(thread.is_current());
    HJ::MutexLock lock(shared.mutex);
    EXPECT_EQ(shared.runs, 1);
}

TEST(PosixThread, OneThreadAtATimeAndAgainAfterJoin) {
    Shared shared;
    HJ::Thread thread;
    ASSERT_TRUE(thread.start(&wait_then_finish, &shared));
    EXPECT_FALSE(thread.start(&wait_then_finish, &shared));  // still running
    release(shared);
    thread.join();
    thread.join();  // a second join is a no-op
    ASSERT_TRUE(thread.start(&wait_then_finish, &shared));
    thread.join();
    HJ::MutexLock lock(shared.mutex);
    EXPECT_EQ(shared.runs, 2);
}

TEST(PosixThread, NoBodyNoThread) {
    HJ::Thread thread;
    EXPECT_FALSE(thread.start(nullptr, nullptr));
    EXPECT_FALSE(thread.joinable());
}

TEST(PosixThread, ADetachedThreadRunsToItsEnd) {
    Shared shared;
    {
        HJ::Thread thread;
        ASSERT_TRUE(thread.start(&wait_then_finish, &shared));
        thread.detach();
        EXPECT_FALSE(thread.joinable());
    }  // destroying a detached Thread leaves the thread running
    release(shared);
    // The body holds the mutex until its end: once finished is seen, taking
    // the mutex waits for the body to let go of it.
    while (!shared.finished.load()) {
        HJ::MutexLock lock(shared.mutex);
    }
    HJ::MutexLock lock(shared.mutex);
    EXPECT_EQ(shared.runs, 1);
}

TEST(PosixThread, TryLockFailsWhileHeld) {
    HJ::Mutex mutex;
    ASSERT_TRUE(mutex.try_lock());
    EXPECT_FALSE(mutex.try_lock());
    mutex.unlock();
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

}  // namespace
