/*
 * Gives the HTTP library a stream whose two directions differ: read copies from the request held
 * in memory, while write goes to the socket after is_writable has polled it. The poll is bounded
 * by the write wait and by what is left until the deadline, so a client that stops reading makes
 * write fail instead of holding its thread.
 */
#include "tools/platform/web/ConnectionStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace vantrel::platform {

bool socket_address(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    sockaddr* const raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0) return false;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        if (::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) == nullptr) return false;
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) == nullptr) return false;
        port = ntohs(v6.sin6_port);
    } else {
        // Neither IPv4 nor IPv6, such as a Unix socket: ip and port keep what the caller had in
        // them.
        return false;
    }
    ip = text;
    return true;
}

ConnectionStream::ConnectionStream(int fd, std::string request, std::chrono::milliseconds write_wait,
                                   Clock::time_point deadline)
    : _fd(fd), _request(std::move(request)), _write_wait(write_wait), _deadline(deadline) {}

bool ConnectionStream::is_readable() const { return _read < _request.size(); }

bool ConnectionStream::is_writable() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(_deadline - Clock::now());
    // With a write wait of 5000 ms and 1200 ms left, the poll gets 1200 ms. Past the deadline the
    // result is negative and must not reach poll, which would take it as a wait without end.
    const auto wait = std::min(_write_wait, left);
    if (wait.count() <= 0) return false;
    pollfd p{_fd, POLLOUT, 0};
    return ::poll(&p, 1, static_cast<int>(wait.count())) > 0 && (p.revents & (POLLERR | POLLHUP)) == 0;
}

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    // Once the request is used up n is 0, which reads as the end of the input.
    const std::size_t n = std::min(size, _request.size() - _read);
    std::memcpy(ptr, _request.data() + _read, n);
    _read += n;
    return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    if (!is_writable()) return -1;
    // MSG_NOSIGNAL turns a write to a departed client into an error instead of a SIGPIPE, which
    // would by default end the process.
    const ssize_t n = ::send(_fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    // The socket can fill up again between poll and send; that counts as 0 bytes written, not as a
    // failure.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return n;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const { socket_address(_fd, true, ip, port); }

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const { socket_address(_fd, false, ip, port); }

}  // namespace vantrel::platform
