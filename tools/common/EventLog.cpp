#include "tools/common/EventLog.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::common {

EventLog::~EventLog() {
    if (_fd >= 0) ::close(_fd);
}

bool EventLog::open(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    // Refused before the open, as every other file option refuses them: a
    // device is no log (/dev/zero, a terminal), and opening one may act.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "cannot open log file " + path + ": not a regular file";
        return false;
    }
    // O_NONBLOCK: a FIFO made since the check fails the open at once (ENXIO)
    // instead of waiting for a reader; the type check refuses one with a reader.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open log file " + path + ": " +
                (errno == ENXIO ? std::string("not a regular file") : std::string(std::strerror(errno)));
        return false;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "cannot open log file " + path + ": not a regular file";
        return false;
    }
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    _fd = fd;
    _path = path;
    return true;
}

void EventLog::write(const std::string& json_line) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_fd < 0) return;
    const std::string line = json_line + '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (_first_error.empty()) _first_error = n < 0 ? std::strerror(errno) : "nothing written";
            ++_lost;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string EventLog::failure() const {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_lost == 0) return std::string();
    return "log file " + _path + ": " + std::to_string(_lost) + (_lost == 1 ? " line" : " lines") + " not written (" +
           _first_error + ")";
}

}  // namespace vantrel::common
