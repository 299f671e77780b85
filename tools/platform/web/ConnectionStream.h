// What the HTTP library reads and writes for one request: the request
// itself from memory (read whole, within its bounds, before the library
// sees it), the answer to the client's socket. A write waits for the
// client a bounded time, and the whole answer has a deadline unless it is
// a live feed.
#pragma once

#include <chrono>
#include <string>

#include <httplib.h>

namespace vantrel::platform {

// The numeric address and port of a socket's own end or of its peer.
bool socket_address(int fd, bool peer, std::string& ip, int& port);

class ConnectionStream : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    ConnectionStream(int fd, std::string request, std::chrono::milliseconds write_wait, Clock::time_point deadline);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return _fd; }

private:
    const int _fd;
    const std::string _request;
    std::size_t _read = 0;
    const std::chrono::milliseconds _write_wait;
    const Clock::time_point _deadline;
};

}  // namespace vantrel::platform
