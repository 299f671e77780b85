/*
 * Collects typed lines, the end of input and a stop request under one mutex and wakes the waiting
 * host thread for each. The wait itself returns nothing; the caller then asks pop_line,
 * stop_reason and input_done what has happened.
 */
#include "tools/hostrt/Inbox.h"

namespace vantrel::host {

namespace {
// A user cannot type faster; a pipe that floods the host is cut here.
constexpr std::size_t kMaxQueuedLines = 1024;
}  // namespace

void Inbox::push_line(std::string line) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // When the queue is full the new line is dropped without notice; those already queued keep
        // their order.
        if (_lines.size() >= kMaxQueuedLines) return;
        _lines.push_back(std::move(line));
    }
    _cond.notify_all();
}

void Inbox::end_input() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _input_ended = true;
    }
    _cond.notify_all();
}

void Inbox::request_stop(const std::string& reason) {
    std::lock_guard<std::mutex> observing(_observer_mutex);
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_stop) {
            _stop = reason;
            _stopping = true;
            first = true;
        }
    }
    _cond.notify_all();
    // Runs with _mutex released, so the observer may ask for stop_reason. It must not call
    // request_stop or on_stop, which would lock _observer_mutex a second time on the same thread.
    if (first && _on_stop) _on_stop();
}

void Inbox::on_stop(std::function<void()> observer) {
    std::lock_guard<std::mutex> observing(_observer_mutex);
    _on_stop = std::move(observer);
    if (_on_stop && stop_reason()) _on_stop();
}

void Inbox::wait_until(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> lock(_mutex);
    // After a stop or the end of input this returns at once every time, so it no longer works as a
    // sleep.
    _cond.wait_until(lock, until, [&] { return _stop || _input_ended || !_lines.empty(); });
}

std::optional<std::string> Inbox::pop_line() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_lines.empty()) return std::nullopt;
    std::string line = std::move(_lines.front());
    _lines.pop_front();
    return line;
}

std::optional<std::string> Inbox::stop_reason() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _stop;
}

bool Inbox::input_done() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _input_ended && _lines.empty();
}

}  // namespace vantrel::host
