/*
 * Blocks the signals, then waits for them on a thread of its own that passes them to the inbox
 * until the destructor ends it.
 */
#include "tools/hostrt/SignalWatcher.h"

#include <pthread.h>
#include <csignal>

namespace vantrel::host {

namespace {
// SIGUSR2 only ends the watcher at shutdown.
sigset_t watched() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR2);
    return set;
}
}  // namespace

SignalWatcher::SignalWatcher(Inbox& inbox) : _inbox(inbox) {
    const sigset_t set = watched();
    // Must precede the thread's creation, since a new thread inherits this mask.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    _thread = std::thread(&SignalWatcher::run, this);
}

SignalWatcher::~SignalWatcher() {
    // Stays pending if the thread is not in sigwait yet, so the wake-up is not lost.
    pthread_kill(_thread.native_handle(), SIGUSR2);
    _thread.join();
}

void SignalWatcher::run() {
    const sigset_t set = watched();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (sig == SIGUSR2) return;
        _inbox.request_stop("signal");
    }
}

}  // namespace vantrel::host
