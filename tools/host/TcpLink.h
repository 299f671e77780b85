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

namespace hostrt {

struct Backoff {
    int initialMs = 100;  // first wait after a failed or lost connection
    int maxMs = 5000;     // the wait doubles up to this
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
    void OnLink(LinkObserver observer) { m_onLink = std::move(observer); }
    void OnWrite(WriteObserver observer) { m_onWrite = std::move(observer); }
    void OnRead(ReadObserver observer) { m_onRead = std::move(observer); }

    void Start();  // starts the connector thread
    void Stop();   // ends it and closes the connection; reads return at once
    // Ends a WaitConnected at once and makes every write from now on fail
    // at once, one in progress included (it reports failure to its
    // caller): a stop of the host must not wait out a write time-out.
    // Safe from any thread.
    void CutShort();
    bool WaitConnected(int timeoutMs);
    int ConnectCount() const { return m_connects.load(); }

    int WriteData(const unsigned char* bytes, int* length, int timeParam) override;
    int ReadData(char* buffer, int* length, int wait) override;
    int SetDeviceName(const char* deviceName) override;
    int GetCommType() override { return 1; }
    int SetTimeout(int value) override;

    std::string DeviceName() const;
    int Timeout() const { return m_timeoutMs.load(); }

private:
    struct Socket;
    std::shared_ptr<Socket> current();
    std::shared_ptr<Socket> wait_for_socket(int waitMs);
    void drop(const std::shared_ptr<Socket>& socket);
    void connector();
    int connect_once();  // a connected non-blocking fd, or -1
    bool pause(int ms);  // false when stopping

    const std::string m_host;
    const int m_port;
    const Backoff m_backoff;
    LinkObserver m_onLink;
    WriteObserver m_onWrite;
    ReadObserver m_onRead;

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::shared_ptr<Socket> m_socket;
    bool m_stop = false;
    std::string m_deviceName;
    int m_wake[2] = {-1, -1};  // wakes a connect in progress at Stop
    int m_cut[2] = {-1, -1};   // wakes a write in progress at CutShort
    std::atomic<bool> m_cutShort{false};
    std::thread m_thread;
    std::mutex m_writeMutex;  // one frame at a time on the wire
    std::atomic<int> m_timeoutMs{0};
    std::atomic<int> m_connects{0};
};

}  // namespace hostrt
