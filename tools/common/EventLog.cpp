#include "tools/common/EventLog.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace eventlog {

EventLog::~EventLog() {
    if (m_fd >= 0) ::close(m_fd);
}

bool EventLog::Open(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    // O_NONBLOCK: a FIFO without a reader fails the open at once (ENXIO)
    // instead of waiting for one; the type check refuses one with a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open log file " + path + ": " +
                (errno == ENXIO ? std::string("not a regular file") : std::string(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        error = "cannot open log file " + path + ": not a regular file";
        return false;
    }
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    m_fd = fd;
    m_path = path;
    return true;
}

void EventLog::Write(const std::string& jsonLine) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0) return;
    const std::string line = jsonLine + '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (m_firstError.empty()) m_firstError = n < 0 ? std::strerror(errno) : "nothing written";
            ++m_lost;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string EventLog::Failure() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lost == 0) return std::string();
    return "log file " + m_path + ": " + std::to_string(m_lost) + (m_lost == 1 ? " line" : " lines") +
           " not written (" + m_firstError + ")";
}

}  // namespace eventlog
