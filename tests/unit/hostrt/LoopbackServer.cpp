/*
 * Gives the link tests a real TCP peer on the loopback interface. The constructor listens on a
 * port chosen by the kernel, accept takes one client at a time, and receive and send work on that
 * client until close_client or the next one replaces it. RefusingPort holds a port without
 * listening on it.
 */
#include "LoopbackServer.h"

#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hostrt_test {

LoopbackServer::LoopbackServer() {
    _listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    // A port that is not bound or not listening would fail the tests later with a misleading reason.
    if (::bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(_listen, 4) != 0) {
        ::close(_listen);
        // The destructor does not run when a constructor throws, so the socket has to be closed
        // before this.
        throw std::runtime_error("LoopbackServer: cannot listen on the loopback interface");
    }
    // Port 0 let the kernel choose; the number is known only by asking the bound socket.
    socklen_t len = sizeof addr;
    ::getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
}

LoopbackServer::~LoopbackServer() {
    close_client();
    if (_listen >= 0) ::close(_listen);
}

// A timeout returns before the old client is closed, so that connection survives a failed accept.
bool LoopbackServer::accept(int timeout_ms) {
    pollfd pfd{_listen, POLLIN, 0};
    if (::poll(&pfd, 1, timeout_ms) <= 0) return false;
    close_client();
    _client = ::accept(_listen, nullptr, nullptr);
    return _client >= 0;
}

// The deadline covers the whole call, not each read. On timeout, error or a closed peer the bytes
// so far are returned, so callers must check the length.
std::string LoopbackServer::receive(std::size_t n, int timeout_ms) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out.size() < n && _client >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd pfd{_client, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
        char buf[4096];
        // Never asks for more than is still wanted: for n = 5000 at most 4096, then the rest.
        // Later bytes stay queued for the next call.
        const ssize_t got = ::recv(_client, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got <= 0) break;
        out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
}

// MSG_NOSIGNAL turns a write to a closed peer into a false result, where SIGPIPE would end the
// test process. A partial send is false too.
bool LoopbackServer::send(const std::string& bytes) {
    return _client >= 0 &&
           ::send(_client, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Resetting to -1 makes a second call harmless.
void LoopbackServer::close_client() {
    if (_client >= 0) ::close(_client);
    _client = -1;
}

RefusingPort::RefusingPort() {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    // Unbound, the socket would have no port of its own to refuse connections on.
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(_fd);
        throw std::runtime_error("RefusingPort: cannot bind on the loopback interface");
    }
    socklen_t len = sizeof addr;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
}

RefusingPort::~RefusingPort() {
    if (_fd >= 0) ::close(_fd);
}

}  // namespace hostrt_test
