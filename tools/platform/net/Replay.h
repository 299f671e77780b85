// Plays the replay frames to one station: at their pace divided by the
// speed, or, at speed 0, as fast as the station's send queue takes them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <asio.hpp>

#include "tools/platform/dialogue/Events.h"
#include "tools/platform/dialogue/ReplayFrames.h"
#include "tools/platform/net/Station.h"

namespace vantrel::platform {

class Replay : public std::enable_shared_from_this<Replay> {
public:
    // executor: the station's loop, where the replay runs.
    Replay(const asio::any_io_executor& executor, const std::vector<ReplayFrame>& frames, double speed,
           std::weak_ptr<Station> station, EventSink& sink);
    asio::any_io_executor executor() { return _timer.get_executor(); }
    void start();
    void stop();

private:
    void next();
    void wait(std::int64_t ms);

    asio::steady_timer _timer;
    const std::vector<ReplayFrame>& _frames;
    const double _speed;
    std::weak_ptr<Station> _station;
    EventSink& _sink;
    std::size_t _index = 0;
    bool _stopped = false;
};

}  // namespace vantrel::platform
