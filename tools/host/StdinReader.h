// Reads the user's lines from stdin on its own thread into the Inbox; the
// end of input becomes a stop request ("eof").
#pragma once

#include <thread>

#include "tools/host/Inbox.h"

namespace hostrt {

class StdinReader {
public:
    explicit StdinReader(Inbox& inbox);
    ~StdinReader();  // wakes and joins the thread
    StdinReader(const StdinReader&) = delete;
    StdinReader& operator=(const StdinReader&) = delete;

private:
    void run();
    Inbox& m_inbox;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};

}  // namespace hostrt
