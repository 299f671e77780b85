#include "tools/platform/web/WebListener.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/platform/web/ConnectionStream.h"
#include "tools/platform/web/WebWorkers.h"

namespace vantrel::platform {

namespace {

const char* status_text(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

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
    if (const int failed = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found)) {
        error = ::gai_strerror(failed);
        return -1;
    }
    int fd = -1;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = std::strerror(errno);
            continue;
        }
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) break;
        error = std::strerror(errno);
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    return fd;
}

}  // namespace

std::string plain_answer(int status, const std::string& reason) {
    const std::string body = reason + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + status_text(status) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\nConnection: "
           "close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

WebListener::WebListener(ListenSettings settings, Serve serve)
    : _settings(std::move(settings)), _serve(std::move(serve)), _cap(_settings.per_address, _settings.total) {}

WebListener::~WebListener() {
    stop();
    for (const int fd : {_fd, _wake[0], _wake[1]})
        if (fd >= 0) ::close(fd);
}

bool WebListener::open(std::string& error) {
    std::string why;
    _fd = listen_on(_settings.address, _settings.port, why);
    if (_fd < 0) {
        error = "web view cannot listen on " + _settings.address + ":" + std::to_string(_settings.port) + ": " + why;
        return false;
    }
    if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("web view: no pipe: ") + std::strerror(errno);
        return false;
    }
    std::string ip;
    int port = 0;
    socket_address(_fd, false, ip, port);
    _port = static_cast<unsigned short>(port);
    return true;
}

void WebListener::start() {
    _workers = std::make_unique<WebWorkers>(_settings.total);
    _thread = std::thread([this] { accept_loop(); });
}

void WebListener::accept_loop() {
    for (;;) {
        pollfd waits[2] = {{_fd, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) return;
        if (waits[1].revents != 0) return;
        if ((waits[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the backlog waits until connections end.
            if (errno == EMFILE || errno == ENFILE) ::poll(nullptr, 0, 10);
            continue;
        }
        const Clock::time_point accepted = Clock::now();
        std::string address;
        int port = 0;
        if (!socket_address(fd, true, address, port) || !_cap.admit(address)) {
            ::close(fd);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _open.insert(fd);
        }
        _workers->enqueue([this, fd, address, accepted] { connection(fd, address, accepted); });
    }
}

void WebListener::connection(int fd, const std::string& address, Clock::time_point accepted) {
    std::string request;
    if (read_request(fd, accepted + _settings.request_deadline, request)) _serve(fd, request);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _open.erase(fd);
    }
    ::close(fd);
    _cap.release(address);
}

bool WebListener::read_request(int fd, Clock::time_point deadline, std::string& request) const {
    RequestHead head(_settings.head);
    char chunk[4096];
    for (;;) {
        if (head.state() == RequestHead::State::Done && request.size() >= head.head_size() + head.body_size()) {
            request.resize(head.head_size() + head.body_size());
            if (!head.dropped().empty()) request = without_dropped(request, head);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            if (!request.empty()) {
                const std::string answer = plain_answer(
                    408, "request not complete within " + std::to_string(_settings.request_deadline.count()) + " ms");
                (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        std::size_t want = sizeof chunk;
        if (head.state() == RequestHead::State::Done)
            want = std::min(want, head.head_size() + head.body_size() - request.size());
        const ssize_t n = ::recv(fd, chunk, want, 0);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return false;
        }
        request.append(chunk, static_cast<std::size_t>(n));
        if (head.state() == RequestHead::State::More && head.scan(request) == RequestHead::State::Refused) {
            const std::string answer = plain_answer(head.status(), head.reason());
            (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            return false;
        }
    }
}

void WebListener::stop() {
    if (!_thread.joinable()) return;
    const char byte = 0;
    (void)::write(_wake[1], &byte, 1);
    _thread.join();
    {
        // A worker erases its connection before it closes it: every one here
        // is still open, and its reads and writes end at once.
        std::lock_guard<std::mutex> lock(_mutex);
        for (const int fd : _open) ::shutdown(fd, SHUT_RDWR);
    }
    _workers->shutdown();
}

}  // namespace vantrel::platform
