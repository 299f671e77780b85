// --log FILE: the JSON events written to a file as well, whatever the
// terminal shows. The file is appended to, so a restart keeps the history.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace vantrel::common {

class EventLog {
public:
    EventLog() = default;
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // An empty path logs nothing. Open() reports a file that cannot be
    // opened, and refuses anything but a regular file (a FIFO, a socket, a
    // folder, a device): appending to a FIFO blocks until someone reads it.
    bool open(const std::string& path, std::string& error);
    bool active() const { return _fd >= 0; }
    // One JSON line; safe from several threads. A failed write (a full
    // disk) is counted, and told by Failure().
    void write(const std::string& json_line);
    // Empty while every write went through; else the first error and the
    // number of lines lost, for the tool to report with a non-zero exit.
    std::string failure() const;

private:
    mutable std::mutex _mutex;
    int _fd = -1;
    std::string _path;
    std::string _first_error;
    std::size_t _lost = 0;
};

}  // namespace vantrel::common
