/*
 * Splits standard input into lines on a background thread and queues them in the inbox. The thread
 * sleeps in poll on both standard input and a private pipe; the destructor writes a byte to that
 * pipe, so a read that may never return cannot hold up the join. End of input or a read error is
 * passed on to the inbox, a shutdown is not.
 */
#include "tools/hostrt/StdinReader.h"

#include <cerrno>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace vantrel::host {

namespace {
// Longer lines are no command anyone types; they are dropped whole.
constexpr std::size_t kMaxLine = 64 * 1024;
constexpr const char* kOverlong = "input line longer than 64 KiB dropped";
}  // namespace

StdinReader::StdinReader(Inbox& inbox, Notice notice) : _inbox(inbox), _notice(std::move(notice)) {
    if (::pipe(_wake) != 0) _wake[0] = _wake[1] = -1;
    _thread = std::thread(&StdinReader::run, this);
}

StdinReader::~StdinReader() {
    if (_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(_wake[1], &byte, 1);
    }
    if (_thread.joinable()) _thread.join();
    for (int fd : _wake)
        if (fd >= 0) ::close(fd);
}

void StdinReader::run() {
    std::string line;
    bool overlong = false;
    char buf[4096];
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        const int n = ::poll(fds, _wake[0] >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        // The pipe is tested first, so input that is ready at shutdown stays unread. When only one
        // descriptor is polled, the second revents keeps its initial 0.
        if (n < 0 || (fds[1].revents & POLLIN)) return;
        const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // A last line without a newline still counts, and is queued before the end is
            // announced.
            if (!line.empty() && !overlong) _inbox.push_line(line);
            _inbox.end_input();
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buf[i];
            if (c == '\n') {
                if (!overlong) _inbox.push_line(line);
                line.clear();
                overlong = false;
            } else if (line.size() < kMaxLine) {
                line += c;
            } else {
                // Said once, as soon as the line is known to be too long.
                if (!overlong && _notice) _notice(kOverlong);
                overlong = true;
            }
        }
    }
}

}  // namespace vantrel::host
