// The link the host hands to the driver: a TCP client connection to the
// platform, kept up by a connector thread that reconnects with backoff.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/ICommunication.h"

namespace vantrel::host {

struct Backoff {
    int initial_ms = 100;  // first wait after a failed or lost connection
    int max_ms = 5000;     // the wait doubles up to this
};

class TcpLink final : public ICommunication {
public:
    using LinkObserver = std::function<void(bool connected, const std::string& peer)>;
    using WriteObserver = std::function<void(const unsigned char* bytes, int length, bool ok)>;
    // The bytes a ReadData call delivers, on the reading thread.
    using ReadObserver = std::function<void(const char* bytes, int length)>;

    TcpLink(std::string host, int port, Backoff backoff = Backoff{});
    ~TcpLink();
    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

    // Observers are set before Start and called outside the link's locks.
    void on_link(LinkObserver observer) { _on_link = std::move(observer); }
    void on_write(WriteObserver observer) { _on_write = std::move(observer); }
    void on_read(ReadObserver observer) { _on_read = std::move(observer); }

    void start();  // starts the connector thread
    void stop();   // ends it and closes the connection; reads return at once
    // Ends a WaitConnected at once and makes every write from now on fail
    // at once, one in progress included (it reports failure to its
    // caller): a stop of the host must not wait out a write time-out.
    // Safe from any thread.
    void cut_short();
    bool wait_connected(int timeout_ms);
    int connect_count() const { return _connects.load(); }

    int WriteData(const unsigned char* bytes, int* length, int time_param) override;
    int ReadData(char* buffer, int* length, int wait) override;
    int SetDeviceName(const char* device_name) override;
    int GetCommType() override { return 1; }
    int SetTimeout(int value) override;

    std::string device_name() const;
    int timeout() const { return _timeout_ms.load(); }

private:
    struct Socket;
    std::shared_ptr<Socket> current();
    std::shared_ptr<Socket> wait_for_socket(int wait_ms);
    void drop(const std::shared_ptr<Socket>& socket);
    void connector();
    int connect_once();  // a connected non-blocking fd, or -1
    bool pause(int ms);  // false when stopping

    const std::string _host;
    const int _port;
    const Backoff _backoff;
    LinkObserver _on_link;
    WriteObserver _on_write;
    ReadObserver _on_read;

    mutable std::mutex _mutex;
    std::condition_variable _cond;
    std::shared_ptr<Socket> _socket;
    bool _stop = false;
    std::string _device_name;
    int _wake[2] = {-1, -1};  // wakes a connect in progress at Stop
    int _cut[2] = {-1, -1};   // wakes a write in progress at CutShort
    std::atomic<bool> _cut_short{false};
    std::thread _thread;
    std::mutex _write_mutex;  // one frame at a time on the wire
    std::atomic<int> _timeout_ms{0};
    std::atomic<int> _connects{0};
};

}  // namespace vantrel::host
