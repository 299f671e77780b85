#include "tools/host/TcpLink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hostrt {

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

TcpLink::TcpLink(std::string host, int port, Backoff backoff)
    : m_host(std::move(host)), m_port(port), m_backoff(backoff) {
    if (::pipe(m_wake) != 0) m_wake[0] = m_wake[1] = -1;
    if (::pipe(m_cut) != 0) m_cut[0] = m_cut[1] = -1;
    for (int fd : {m_wake[0], m_wake[1], m_cut[0], m_cut[1]})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

TcpLink::~TcpLink() {
    Stop();
    for (int fd : {m_wake[0], m_wake[1], m_cut[0], m_cut[1]})
        if (fd >= 0) ::close(fd);
}

void TcpLink::Start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable() || m_stop) return;
    m_thread = std::thread(&TcpLink::connector, this);
}

void TcpLink::Stop() {
    std::shared_ptr<Socket> socket;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        socket = std::move(m_socket);
    }
    m_cond.notify_all();
    if (m_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &byte, 1);
    }
    if (m_thread.joinable()) m_thread.join();
    if (socket) drop(socket);
}

void TcpLink::CutShort() {
    {
        // Under the lock, so a WaitConnected between its check and its wait
        // cannot miss the notification.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cutShort.store(true);
    }
    m_cond.notify_all();
    if (m_cut[1] >= 0) {
        // The byte stays in the pipe: every later poll of a write sees it.
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(m_cut[1], &byte, 1);
    }
}

bool TcpLink::WaitConnected(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [&] { return m_socket || m_stop || m_cutShort.load(); });
    return m_socket != nullptr;
}

std::shared_ptr<TcpLink::Socket> TcpLink::current() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_socket;
}

std::shared_ptr<TcpLink::Socket> TcpLink::wait_for_socket(int waitMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A dropped socket stays published while its drop is announced; a reader
    // waits for its withdrawal (drop notifies) instead of spinning on it.
    const auto usable = [&] { return m_socket && !m_socket->dead.load(); };
    m_cond.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return usable() || m_stop; });
    return m_stop || !usable() ? nullptr : m_socket;
}

void TcpLink::drop(const std::shared_ptr<Socket>& socket) {
    if (socket->dead.exchange(true)) return;
    // Wakes the other thread if it waits on this connection.
    ::shutdown(socket->fd, SHUT_RDWR);
    // Announced while the socket is still published: the connector dials
    // again only once it is withdrawn, so the next connect never overtakes
    // this drop.
    if (m_onLink) m_onLink(false, m_host + ":" + std::to_string(m_port));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_socket == socket) m_socket.reset();
    }
    m_cond.notify_all();
}

bool TcpLink::pause(int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stop; });
}

int TcpLink::connect_once() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(m_host.c_str(), std::to_string(m_port).c_str(), &hints, &found) != 0) return -1;
    int result = -1;
    for (addrinfo* ai = found; ai && result < 0; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) continue;
        bool ok = ::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
        if (!ok && errno == EINPROGRESS) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {m_wake[0], POLLIN, 0}};
            const auto deadline = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
            int n;
            do {
                n = ::poll(fds, m_wake[0] >= 0 ? 2 : 1, remaining_ms(deadline));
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
    int backoffMs = m_backoff.initialMs;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
        }
        const int fd = connect_once();
        if (fd >= 0) {
            auto socket = std::make_shared<Socket>(fd);
            // Announced before the socket is published: once published, a
            // reader may see the peer's close and announce the drop, which
            // must never overtake the connect.
            ++m_connects;
            if (m_onLink) m_onLink(true, m_host + ":" + std::to_string(m_port));
            bool stopped;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                stopped = m_stop;
                if (!stopped) m_socket = socket;
            }
            if (stopped) {
                drop(socket);  // keeps every connect paired with a drop
                return;
            }
            m_cond.notify_all();
            const auto since = Clock::now();
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cond.wait(lock, [&] { return m_stop || m_socket != socket; });
                if (m_stop) return;
            }
            if (Clock::now() - since >= kStableConnection) backoffMs = m_backoff.initialMs;
        }
        if (!pause(backoffMs)) return;
        backoffMs = std::min(m_backoff.maxMs, backoffMs * 2);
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
    if (m_onRead) m_onRead(buffer, static_cast<int>(got));
    int ready = 0;
    if (::ioctl(socket->fd, FIONREAD, &ready) == 0 && ready > 0) *length = std::min(ready, capacity);
    return static_cast<int>(got);
}

int TcpLink::WriteData(const unsigned char* bytes, int* length, int /*timeParam*/) {
    if (!bytes || !length || *length <= 0) return 0;
    const int total = *length;
    std::lock_guard<std::mutex> writing(m_writeMutex);
    std::shared_ptr<Socket> socket = m_cutShort.load() ? nullptr : current();
    bool ok = false;
    if (socket) {
        const int limit =
            m_timeoutMs.load() > 0 ? std::min(m_timeoutMs.load(), kMaxWriteLimitMs) : kDefaultWriteLimitMs;
        const auto deadline = Clock::now() + std::chrono::milliseconds(limit);
        int sent = 0;
        bool broken = false;
        while (sent < total && !broken) {
            const ssize_t n = ::send(socket->fd, bytes + sent, static_cast<size_t>(total - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<int>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                pollfd fds[2] = {{socket->fd, POLLOUT, 0}, {m_cut[0], POLLIN, 0}};
                const int left = remaining_ms(deadline);
                if (left == 0 || ::poll(fds, m_cut[0] >= 0 ? 2 : 1, left) == 0)
                    break;                     // the peer does not read: give up
                if (m_cutShort.load()) break;  // the host is stopping
            } else {
                broken = true;
            }
        }
        ok = sent == total;
        // A half-written frame would corrupt the stream for the peer.
        if (!ok) drop(socket);
    }
    if (m_onWrite) m_onWrite(bytes, total, ok);
    return ok ? 1 : 0;
}

int TcpLink::SetDeviceName(const char* deviceName) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceName = deviceName ? deviceName : "";
    return 0;
}

int TcpLink::SetTimeout(int value) {
    m_timeoutMs.store(value);
    return 0;
}

std::string TcpLink::DeviceName() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_deviceName;
}

}  // namespace hostrt
