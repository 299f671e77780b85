// --log FILE: the JSON events written to a file as well, whatever the
// terminal shows. The file is appended to, so a restart keeps the history.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace eventlog {

class EventLog {
public:
    EventLog() = default;
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // An empty path logs nothing. Open() reports a file that cannot be
    // opened, and refuses a FIFO, a socket or a directory: appending to a
    // FIFO blocks until someone reads it. A character device (/dev/null) is
    // taken.
    bool Open(const std::string& path, std::string& error);
    bool Active() const { return m_fd >= 0; }
    // One JSON line; safe from several threads. A failed write (a full
    // disk) is counted, and told by Failure().
    void Write(const std::string& jsonLine);
    // Empty while every write went through; else the first error and the
    // number of lines lost, for the tool to report with a non-zero exit.
    std::string Failure() const;

private:
    mutable std::mutex m_mutex;
    int m_fd = -1;
    std::string m_path;
    std::string m_firstError;
    std::size_t m_lost = 0;
};

}  // namespace eventlog
