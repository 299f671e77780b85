// Reads the user's lines from stdin on its own thread into the Inbox, then
// tells it where the input ends (the host stops with "eof" once the lines
// before it have run). A line too long to be a
// command is dropped and said so through `notice`.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "tools/hostrt/Inbox.h"

namespace vantrel::host {

class StdinReader {
public:
    using Notice = std::function<void(const std::string& message)>;
    StdinReader(Inbox& inbox, Notice notice);
    ~StdinReader();  // wakes and joins the thread
    StdinReader(const StdinReader&) = delete;
    StdinReader& operator=(const StdinReader&) = delete;

private:
    void run();
    Inbox& _inbox;
    const Notice _notice;
    int _wake[2] = {-1, -1};
    std::thread _thread;
};

}  // namespace vantrel::host
