/*
 * One intake thread accepts connections and gathers their requests with epoll, and workers answer
 * those that have arrived whole. A connection starts in the pending map, which belongs to the
 * intake thread, and moves to the serving set, which the mutex guards between the intake, the
 * workers and stop. Whoever holds it at its end closes it and gives back its place in the cap.
 * open must succeed before start; stop ends the intake first and the workers last.
 */
#include "tools/platform/web/WebListener.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/platform/web/ConnectionStream.h"
#include "tools/platform/web/WebWorkers.h"

namespace vantrel::platform {

namespace {

// A listening socket on address:port, without SO_REUSEPORT: a port another
// process listens on is refused. SO_REUSEADDR only lets a restarted
// platform take its port back from connections in TIME_WAIT.
int listen_on(const std::string& address, int port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // getaddrinfo returns its own error codes, which strerror does not know.
    if (const int failed = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found)) {
        error = ::gai_strerror(failed);
        return -1;
    }
    int fd = -1;
    // The first address that binds and listens wins. If none does, error holds the reason of the
    // last one tried.
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            error = std::strerror(errno);
            continue;
        }
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) break;
        error = std::strerror(errno);
        ::close(fd);
        // Without this, a failure on the last address would return the number of a closed
        // descriptor.
        fd = -1;
    }
    ::freeaddrinfo(found);
    return fd;
}

bool watch(int epoll, int fd) {
    epoll_event e{};
    // Level-triggered: bytes or connections left unread make the next wait return again.
    e.events = EPOLLIN;
    e.data.fd = fd;
    return ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e) == 0;
}

}  // namespace

WebListener::WebListener(ListenSettings settings, Serve serve)
    : _settings(std::move(settings)), _serve(std::move(serve)), _cap(_settings.per_address, _settings.total) {}

WebListener::~WebListener() {
    // The intake thread must be gone before the descriptors it waits on are closed.
    stop();
    for (const int fd : {_fd, _epoll, _wake[0], _wake[1]})
        if (fd >= 0) ::close(fd);
}

bool WebListener::open(std::string& error) {
    std::string why;
    _fd = listen_on(_settings.address, _settings.port, why);
    if (_fd < 0) {
        error = "web view cannot listen on " + _settings.address + ":" + std::to_string(_settings.port) + ": " + why;
        return false;
    }
    _epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (_epoll < 0 || ::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0 || !watch(_epoll, _fd) || !watch(_epoll, _wake[0])) {
        error = std::string("web view: ") + std::strerror(errno);
        return false;
    }
    std::string ip;
    int port = 0;
    // With port 0 the system chose the port, so the real one is read from the socket.
    socket_address(_fd, false, ip, port);
    _port = static_cast<unsigned short>(port);
    return true;
}

void WebListener::start() {
    _workers = std::make_unique<WebWorkers>(_settings.workers);
    _thread = std::thread([this] { intake_loop(); });
}

int WebListener::wait_ms() const {
    if (_due.empty()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(_due.front().first - Clock::now());
    // The cast drops the fraction, so one is added: with 2.7 ms left the wait is 3 ms. Rounded
    // down, the loop would wake early and spin at 0 until the deadline.
    return left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1;
}

void WebListener::intake_loop() {
    epoll_event events[64];
    for (;;) {
        const int n = ::epoll_wait(_epoll, events, 64, wait_ms());
        if (n < 0 && errno != EINTR) break;
        bool stopping = false;
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == _wake[0]) stopping = true;
            else if (fd == _fd) accept_all();
            else read_pending(fd);
        }
        if (stopping) break;
        // Deadlines come after the events, so a request completed in this batch is handed over and
        // not answered as late.
        expire(Clock::now());
    }
    while (!_pending.empty()) drop(_pending.begin());
}

void WebListener::accept_all() {
    for (;;) {
        const int fd = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // Out of descriptors: the backlog waits a moment, the requests
            // in progress go on.
            if (errno == EMFILE || errno == ENFILE) ::poll(nullptr, 0, 10);
            return;
        }
        std::string address;
        int port = 0;
        // An address that cannot be read was never counted, so closing is enough. Once admit has
        // succeeded, every way out must release the address.
        if (!socket_address(fd, true, address, port) || !_cap.admit(address)) {
            ::close(fd);
            continue;
        }
        if (!watch(_epoll, fd)) {
            ::close(fd);
            _cap.release(address);
            continue;
        }
        const Clock::time_point deadline = Clock::now() + _settings.request_deadline;
        // The system reuses descriptor numbers. If fd 9 with serial 1 is closed and accepted again
        // with serial 2, the old deadline (9, 1) must not end the new connection.
        const std::uint64_t serial = ++_serial;
        _pending[fd] = std::make_unique<PendingRequest>(fd, address, deadline, serial, _settings.head);
        _due.emplace_back(deadline, std::make_pair(fd, serial));
    }
}

void WebListener::read_pending(int fd) {
    const auto it = _pending.find(fd);
    if (it == _pending.end()) return;
    switch (it->second->read_more()) {
    case PendingRequest::Step::More:
        return;
    case PendingRequest::Step::Closed:
        drop(it);
        return;
    case PendingRequest::Step::Whole:
        hand_over(it);
        return;
    }
}

void WebListener::expire(Clock::time_point now) {
    while (!_due.empty() && _due.front().first <= now) {
        const auto [fd, serial] = _due.front().second;
        _due.pop_front();
        const auto it = _pending.find(fd);
        // Deadlines stay queued when their request is dropped or handed over, and such leftovers
        // are skipped here.
        if (it == _pending.end() || it->second->serial != serial) continue;
        it->second->answer_late(_settings.request_deadline);
        drop(it);
    }
}

void WebListener::drop(Pending::iterator it) {
    const int fd = it->first;
    // Copied, because the erase destroys the request that owns it.
    const std::string address = it->second->address;
    _pending.erase(it);
    ::epoll_ctl(_epoll, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    _cap.release(address);
}

void WebListener::hand_over(Pending::iterator it) {
    const int fd = it->first;
    const std::string address = it->second->address;
    std::string request = it->second->take_request();
    _pending.erase(it);
    ::epoll_ctl(_epoll, EPOLL_CTL_DEL, fd, nullptr);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Entered before the job is queued, so stop also finds connections that still wait for a
        // worker, and the job's erase cannot come first.
        _serving.insert(fd);
    }
    _workers->enqueue([this, fd, address, request = std::move(request)] {
        _serve(fd, request);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // After the close the intake may accept a new connection under the same number, and a
            // later erase would remove that one's entry.
            _serving.erase(fd);
        }
        ::close(fd);
        _cap.release(address);
    });
}

void WebListener::stop() {
    // Returns at once if start never ran or stop already has.
    if (!_thread.joinable()) return;
    const char byte = 0;
    (void)::write(_wake[1], &byte, 1);
    // With the intake gone, no connection can enter the serving set after the loop below.
    _thread.join();
    {
        // A worker erases its connection before it closes it: every one here
        // is still open, and its writes end at once.
        std::lock_guard<std::mutex> lock(_mutex);
        for (const int fd : _serving) ::shutdown(fd, SHUT_RDWR);
    }
    _workers->shutdown();
}

}  // namespace vantrel::platform
