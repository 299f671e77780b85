/*
 * Sends recorded frames to one station, going straight on or arming a timer that calls next()
 * again. _index survives the wait, so playing resumes at the first unsent frame. The frames are
 * held by reference and must outlive the replay; a station that is gone or closed ends it without
 * the "replayed" event.
 */
#include "tools/platform/net/Replay.h"

#include <chrono>

namespace vantrel::platform {

namespace {

// At full speed the send queue is kept this full, so a long run neither
// waits nor overflows the queue.
constexpr std::size_t kQueuedAtFullSpeed = 256;
constexpr std::int64_t kFullQueueWaitMs = 2;

}  // namespace

Replay::Replay(const asio::any_io_executor& executor, const std::vector<ReplayFrame>& frames, double speed,
               std::weak_ptr<Station> station, EventSink& sink)
    : _timer(executor), _frames(frames), _speed(speed), _station(std::move(station)), _sink(sink) {}

void Replay::start() { next(); }

void Replay::stop() {
    _stopped = true;
    _timer.cancel();
}

void Replay::next() {
    const auto station = _station.lock();
    if (_stopped || !station || station->closed()) return;
    while (_index < _frames.size()) {
        if (_speed <= 0 && station->queued() >= kQueuedAtFullSpeed) {
            wait(kFullQueueWaitMs);
            return;
        }
        station->send(_frames[_index].bytes);
        ++_index;
        if (_index == _frames.size()) break;
        const std::int64_t gap = replay_wait_ms(_frames[_index - 1].at_ms, _frames[_index].at_ms, _speed);
        if (gap > 0) {
            wait(gap);
            return;
        }
    }
    _sink.emit({{"event", "replayed"}, {"station", station->id()}, {"frames", _frames.size()}});
}

void Replay::wait(std::int64_t ms) {
    _timer.expires_after(std::chrono::milliseconds(ms));
    // The pending wait holds a strong reference, which keeps the replay alive between frames; when
    // stop() cancels the timer, that reference goes with the handler.
    _timer.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (!ec) self->next();
    });
}

}  // namespace vantrel::platform
