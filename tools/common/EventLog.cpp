#include "tools/common/EventLog.h"

#include <cerrno>
#include <cstring>

namespace eventlog {

bool EventLog::Open(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    m_out.open(path, std::ios::out | std::ios::app | std::ios::binary);
    if (!m_out) {
        error = "cannot open log file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void EventLog::Write(const std::string& jsonLine) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_out.is_open()) return;
    m_out << jsonLine << '\n';
    m_out.flush();
}

}  // namespace eventlog
