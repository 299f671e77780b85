// The web view's listening socket and its connections, up to the HTTP
// library. The port is this process's alone (a second platform on it is
// refused, not handed every other connection). Each connection is counted
// against its address and the total as it is accepted, and one thread
// takes the bytes of every request still arriving, within its bounds and
// its deadline; only a whole request goes to a worker and the library. A
// client that trickles, stalls or sends endless lines holds no worker, and
// its connection for a few seconds at most.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "tools/platform/web/ClientCap.h"
#include "tools/platform/web/PendingRequest.h"

namespace vantrel::platform {

class WebWorkers;

struct ListenSettings {
    std::string address = "127.0.0.1";
    int port = 0;  // 0 picks a free one
    std::size_t per_address = 256;
    std::size_t total = 4096;    // connections arriving or being answered
    std::size_t workers = 1024;  // requests answered at once
    HeadLimits head;
    std::chrono::milliseconds request_deadline{5000};  // from accept to the last byte of the body
};

class WebListener {
public:
    using Clock = std::chrono::steady_clock;
    // Answers a whole request; the connection is closed after it.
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

private:
    using Pending = std::map<int, std::unique_ptr<PendingRequest>>;

    void intake_loop();
    void accept_all();
    void read_pending(int fd);
    void expire(Clock::time_point now);
    void drop(Pending::iterator it);
    void hand_over(Pending::iterator it);
    int wait_ms() const;

    const ListenSettings _settings;
    const Serve _serve;
    ClientCap _cap;
    int _fd = -1;
    int _epoll = -1;
    int _wake[2] = {-1, -1};  // written to at stop: the intake's wait returns
    unsigned short _port = 0;
    std::unique_ptr<WebWorkers> _workers;
    std::thread _thread;
    // The intake thread's own: requests still arriving, and their deadlines
    // in the order they were accepted (which is the order they fall due).
    Pending _pending;
    std::deque<std::pair<Clock::time_point, std::pair<int, std::uint64_t>>> _due;
    std::uint64_t _serial = 0;
    std::mutex _mutex;
    std::set<int> _serving;  // connections a worker answers; shut down at stop
};

}  // namespace vantrel::platform
