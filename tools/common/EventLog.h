// --log FILE: the JSON events written to a file as well, whatever the
// terminal shows. The file is appended to, so a restart keeps the history.
#pragma once

#include <fstream>
#include <mutex>
#include <string>

namespace eventlog {

class EventLog {
public:
    // An empty path logs nothing. Open() reports a file that cannot be opened.
    bool Open(const std::string& path, std::string& error);
    bool Active() const { return m_out.is_open(); }
    // One JSON line; safe from several threads.
    void Write(const std::string& jsonLine);

private:
    std::mutex m_mutex;
    std::ofstream m_out;
};

}  // namespace eventlog
