// The web view's listening socket and its connections, up to the HTTP
// library. The port is this process's alone (a second platform on it is
// refused, not handed every other connection). Each connection is counted
// against its address and the total as it is accepted, and its request is
// read whole, within its bounds and its deadline, by a worker of its own;
// only then does the library see it. A client that trickles, stalls or
// sends endless lines holds one worker for a few seconds at most.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "tools/platform/web/ClientCap.h"
#include "tools/platform/web/RequestHead.h"

namespace vantrel::platform {

class WebWorkers;

struct ListenSettings {
    std::string address = "127.0.0.1";
    int port = 0;  // 0 picks a free one
    std::size_t per_address = 256;
    std::size_t total = 1024;  // also the workers
    HeadLimits head;
    std::chrono::milliseconds request_deadline{5000};  // from accept to the last byte of the body
};

class WebListener {
public:
    using Clock = std::chrono::steady_clock;
    // Answers a request read whole; the connection is closed after it.
    using Serve = std::function<void(int fd, const std::string& request)>;

    WebListener(ListenSettings settings, Serve serve);
    ~WebListener();
    WebListener(const WebListener&) = delete;
    WebListener& operator=(const WebListener&) = delete;

    bool open(std::string& error);
    int fd() const { return _fd; }
    unsigned short port() const { return _port; }
    void start();
    // Ends the accepting and every connection; returns when the workers did.
    void stop();
    const ClientCap& cap() const { return _cap; }

private:
    void accept_loop();
    void connection(int fd, const std::string& address, Clock::time_point accepted);
    bool read_request(int fd, Clock::time_point deadline, std::string& request) const;

    const ListenSettings _settings;
    const Serve _serve;
    ClientCap _cap;
    int _fd = -1;
    int _wake[2] = {-1, -1};  // written to at stop: the accept loop's poll returns
    unsigned short _port = 0;
    std::unique_ptr<WebWorkers> _workers;
    std::thread _thread;
    std::mutex _mutex;
    std::set<int> _open;  // connections a worker holds; shut down at stop
};

// An answer of the listener's own (a request refused before the library saw
// it): status line, a closing connection, the reason as text.
std::string plain_answer(int status, const std::string& reason);

}  // namespace vantrel::platform
