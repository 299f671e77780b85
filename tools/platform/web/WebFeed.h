// The live feed's subscribers. Publishing never waits: each browser has a
// bounded queue, and one that falls behind loses messages and is told to
// fetch the state again, so a slow or vanished browser cannot hold up the
// frame path.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::platform {

class WebFeed {
public:
    struct Client {
        std::deque<std::string> queue;
        bool overflowed = false;
    };

    explicit WebFeed(std::size_t max_clients = 8, std::size_t queue_cap = 512)
        : _max_clients(max_clients), _queue_cap(queue_cap) {}

    // nullptr when the cap on live connections is reached or the feed stopped.
    std::shared_ptr<Client> subscribe();
    void unsubscribe(const std::shared_ptr<Client>& client);
    void publish(const std::string& message);
    // The next message for a client, "resync" after an overflow; false when
    // nothing came within the wait (or the feed stopped: see stopped()).
    bool next(const std::shared_ptr<Client>& client, std::chrono::milliseconds wait, std::string& message);
    void stop();
    bool stopped() const;
    std::size_t clients() const;

private:
    const std::size_t _max_clients, _queue_cap;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<std::shared_ptr<Client>> _clients;
    bool _stopped = false;
};

}  // namespace vantrel::platform
