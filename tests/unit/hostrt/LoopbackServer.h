// A TCP listener on 127.0.0.1 with an ephemeral port, for the link tests.
// Every wait is bounded.
#pragma once

#include <string>

namespace hostrt_test {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    int port() const { return m_port; }
    bool Accept(int timeoutMs);          // takes the next client
    std::string Receive(std::size_t n, int timeoutMs);  // up to n bytes
    bool Send(const std::string& bytes);
    void CloseClient();

private:
    int m_listen = -1;
    int m_client = -1;
    int m_port = 0;
};

}  // namespace hostrt_test
