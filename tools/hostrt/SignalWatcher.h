// Turns SIGINT and SIGTERM into a stop request. The signals are blocked in
// every thread (construct this before any other thread starts) and taken by
// sigwait on one thread, so no work happens inside a signal handler.
#pragma once

#include <thread>

#include "tools/hostrt/Inbox.h"

namespace vantrel::host {

class SignalWatcher {
public:
    explicit SignalWatcher(Inbox& inbox);
    ~SignalWatcher();  // wakes the waiting thread and joins it

    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    void run();
    Inbox& _inbox;
    std::thread _thread;
};

}  // namespace vantrel::host
