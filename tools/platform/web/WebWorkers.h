// The web view's workers: one per request being answered, started when none
// is free, up to a cap. An answer holds its worker until it is sent, a live
// feed for as long as it lasts, so with a fixed pool a few slow readers (or
// live feeds) would hold every worker and the API answer no one. Here they
// hold only their own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace vantrel::platform {

class WebWorkers : public httplib::TaskQueue {
public:
    explicit WebWorkers(std::size_t most) : _most(most) {}
    ~WebWorkers() override;
    WebWorkers(const WebWorkers&) = delete;
    WebWorkers& operator=(const WebWorkers&) = delete;

    void enqueue(std::function<void()> job) override;
    void shutdown() override;
    // Workers started so far (they stay until shutdown).
    std::size_t started() const;

private:
    void work();

    const std::size_t _most;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    std::size_t _idle = 0;
    bool _shutdown = false;
};

}  // namespace vantrel::platform
