#include "tools/hostrt/TcpLink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectTimeoutMs = 2000;
constexpr int kDefaultWriteLimitMs = 5000;
constexpr int kMaxWriteLimitMs = 30000;
// A connection that lived this long resets the backoff; a peer that accepts
// and closes at once is retried at the growing pace instead.
constexpr auto kStableConnection = std::chrono::seconds(1);

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

}  // namespace

// The fd is closed when the last user lets go, so a thread still inside
// poll or recv never sees its descriptor reused by a new connection.
struct TcpLink::Socket {
    explicit Socket(int f) : fd(f) {}
    ~Socket() { ::close(fd); }
    const int fd;
    std::atomic<bool> dead{false};
};

TcpLink::TcpLink(std::string host, int port, Backoff backoff) : _host(std::move(host)), _port(port), _backoff(backoff) {
    if (::pipe(_wake) != 0) _wake[0] = _wake[1] = -1;
    if (::pipe(_cut) != 0) _cut[0] = _cut[1] = -1;
    for (int fd : {_wake[0], _wake[1], _cut[0], _cut[1]})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

TcpLink::~TcpLink() {
    stop();
    for (int fd : {_wake[0], _wake[1], _cut[0], _cut[1]})
        if (fd >= 0) ::close(fd);
}

void TcpLink::start() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_thread.joinable() || _stop) return;
    _thread = std::thread(&TcpLink::connector, this);
}

void TcpLink::stop() {
    std::shared_ptr<Socket> socket;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
        socket = std::move(_socket);
    }
    _cond.notify_all();
    if (_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(_wake[1], &byte, 1);
    }
    if (_thread.joinable()) _thread.join();
    if (socket) drop(socket);
}

void TcpLink::cut_short() {
    {
        // Under the lock, so a WaitConnected between its check and its wait
        // cannot miss the notification.
        std::lock_guard<std::mutex> lock(_mutex);
        _cut_short.store(true);
    }
    _cond.notify_all();
    if (_cut[1] >= 0) {
        // The byte stays in the pipe: every later poll of a write sees it.
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(_cut[1], &byte, 1);
    }
}

bool TcpLink::wait_connected(int timeout_ms) {
    std::unique_lock<std::mutex> lock(_mutex);
    _cond.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return _socket || _stop || _cut_short.load(); });
    return _socket != nullptr;
}

std::shared_ptr<TcpLink::Socket> TcpLink::current() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _socket;
}

std::shared_ptr<TcpLink::Socket> TcpLink::wait_for_socket(int wait_ms) {
    std::unique_lock<std::mutex> lock(_mutex);
    // A dropped socket stays published while its drop is announced; a reader
    // waits for its withdrawal (drop notifies) instead of spinning on it.
    const auto usable = [&] { return _socket && !_socket->dead.load(); };
    _cond.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return usable() || _stop; });
    return _stop || !usable() ? nullptr : _socket;
}

void TcpLink::drop(const std::shared_ptr<Socket>& socket) {
    if (socket->dead.exchange(true)) return;
    // Wakes the other thread if it waits on this connection.
    ::shutdown(socket->fd, SHUT_RDWR);
    // Announced while the socket is still published: the connector dials
    // again only once it is withdrawn, so the next connect never overtakes
    // this drop.
    if (_on_link) _on_link(false, _host + ":" + std::to_string(_port));
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_socket == socket) _socket.reset();
    }
    _cond.notify_all();
}

bool TcpLink::pause(int ms) {
    std::unique_lock<std::mutex> lock(_mutex);
    return !_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return _stop; });
}

int TcpLink::connect_once() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(_host.c_str(), std::to_string(_port).c_str(), &hints, &found) != 0) return -1;
    int result = -1;
    for (addrinfo* ai = found; ai && result < 0; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) continue;
        bool ok = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
        if (!ok && errno == EINPROGRESS) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {_wake[0], POLLIN, 0}};
            const auto deadline = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
            int n;
            do {
                n = ::poll(fds, _wake[0] >= 0 ? 2 : 1, remaining_ms(deadline));
            } while (n < 0 && errno == EINTR);
            if (n > 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
                int err = 0;
                socklen_t len = sizeof err;
                ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
        }
        if (ok) result = fd;
        else ::close(fd);
    }
    ::freeaddrinfo(found);
    return result;
}

void TcpLink::connector() {
    int backoff_ms = _backoff.initial_ms;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stop) return;
        }
        const int fd = connect_once();
        if (fd >= 0) {
            auto socket = std::make_shared<Socket>(fd);
            // Announced before the socket is published: once published, a
            // reader may see the peer's close and announce the drop, which
            // must never overtake the connect.
            ++_connects;
            if (_on_link) _on_link(true, _host + ":" + std::to_string(_port));
            bool stopped;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                stopped = _stop;
                if (!stopped) _socket = socket;
            }
            if (stopped) {
                drop(socket);  // keeps every connect paired with a drop
                return;
            }
            _cond.notify_all();
            const auto since = Clock::now();
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _cond.wait(lock, [&] { return _stop || _socket != socket; });
                if (_stop) return;
            }
            if (Clock::now() - since >= kStableConnection) backoff_ms = _backoff.initial_ms;
        }
        if (!pause(backoff_ms)) return;
        backoff_ms = std::min(_backoff.max_ms, backoff_ms * 2);
    }
}

int TcpLink::ReadData(char* buffer, int* length, int wait) {
    if (!length) return 0;
    const int capacity = *length;
    *length = 0;
    if (!buffer || capacity <= 0) return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(wait, 0));
    std::shared_ptr<Socket> socket = wait_for_socket(std::max(wait, 0));
    if (!socket) return 0;
    pollfd pfd{socket->fd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&pfd, 1, remaining_ms(deadline));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    const ssize_t got = ::recv(socket->fd, buffer, static_cast<size_t>(capacity), 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    if (got <= 0) {  // closed by the peer, or broken
        drop(socket);
        return 0;
    }
    if (_on_read) _on_read(buffer, static_cast<int>(got));
    int ready = 0;
    if (::ioctl(socket->fd, FIONREAD, &ready) == 0 && ready > 0) *length = std::min(ready, capacity);
    return static_cast<int>(got);
}

int TcpLink::WriteData(const unsigned char* bytes, int* length, int /*timeParam*/) {
    if (!bytes || !length || *length <= 0) return 0;
    const int total = *length;
    std::lock_guard<std::mutex> writing(_write_mutex);
    std::shared_ptr<Socket> socket = _cut_short.load() ? nullptr : current();
    bool ok = false;
    if (socket) {
        const int limit =
            _timeout_ms.load() > 0 ? std::min(_timeout_ms.load(), kMaxWriteLimitMs) : kDefaultWriteLimitMs;
        const auto deadline = Clock::now() + std::chrono::milliseconds(limit);
        int sent = 0;
        bool broken = false;
        while (sent < total && !broken) {
            const ssize_t n = ::send(socket->fd, bytes + sent, static_cast<size_t>(total - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<int>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                pollfd fds[2] = {{socket->fd, POLLOUT, 0}, {_cut[0], POLLIN, 0}};
                const int left = remaining_ms(deadline);
                if (left == 0 || ::poll(fds, _cut[0] >= 0 ? 2 : 1, left) == 0)
                    break;                     // the peer does not read: give up
                if (_cut_short.load()) break;  // the host is stopping
            } else {
                broken = true;
            }
        }
        ok = sent == total;
        // A half-written frame would corrupt the stream for the peer.
        if (!ok) drop(socket);
    }
    if (_on_write) _on_write(bytes, total, ok);
    return ok ? 1 : 0;
}

int TcpLink::SetDeviceName(const char* device_name) {
    std::lock_guard<std::mutex> lock(_mutex);
    _device_name = device_name ? device_name : "";
    return 0;
}

int TcpLink::SetTimeout(int value) {
    _timeout_ms.store(value);
    return 0;
}

std::string TcpLink::device_name() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _device_name;
}

}  // namespace vantrel::host
