#include "tools/platform/web/WebWorkers.h"

namespace vantrel::platform {

WebWorkers::~WebWorkers() { shutdown(); }

void WebWorkers::enqueue(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_shutdown) return;
    _jobs.push_back(std::move(job));
    // Idle workers that were woken but have not taken their job yet still
    // count as idle: compare with the jobs waiting, not with one.
    if (_jobs.size() > _idle && _threads.size() < _most) {
        try {
            _threads.emplace_back([this] { work(); });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the job waits for a free worker.
        }
    }
    _wake.notify_one();
}

void WebWorkers::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _shutdown = true;
        threads.swap(_threads);
    }
    _wake.notify_all();
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}

std::size_t WebWorkers::started() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _threads.size();
}

void WebWorkers::work() {
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        ++_idle;
        _wake.wait(lock, [this] { return !_jobs.empty() || _shutdown; });
        --_idle;
        if (_jobs.empty()) return;
        std::function<void()> job = std::move(_jobs.front());
        _jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace vantrel::platform
