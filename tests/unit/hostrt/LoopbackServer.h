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
    int port() const { return m_port; }
    bool Accept(int timeoutMs);                         // takes the next client
    std::string Receive(std::size_t n, int timeoutMs);  // up to n bytes
    bool Send(const std::string& bytes);
    void CloseClient();

private:
    int m_listen = -1;
    int m_client = -1;
    int m_port = 0;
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
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

}  // namespace hostrt_test
