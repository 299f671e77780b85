// A TCP listener on 127.0.0.1 with an ephemeral port, for the link tests.
// Every wait is bounded.
#pragma once

#include <string>

namespace hostrt_test {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    int port() const { return _port; }
    bool accept(int timeout_ms);                         // takes the next client
    std::string receive(std::size_t n, int timeout_ms);  // up to n bytes
    bool send(const std::string& bytes);
    void close_client();

private:
    int _listen = -1;
    int _client = -1;
    int _port = 0;
};

// A loopback port held bound but not listening: connects to it are refused,
// and no other socket can take the port while this lives (a port that was
// just closed could be reused by another test at any moment).
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return _port; }

private:
    int _fd = -1;
    int _port = 0;
};

}  // namespace hostrt_test
