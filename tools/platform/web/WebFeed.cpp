/*
 * Copies each published message into a queue per client, all guarded by one mutex, while readers
 * wait in next on one shared condition variable. The shared_ptr keeps a client valid for its
 * reader even after unsubscribe took it off the list. stop is final: it wakes the waiting readers,
 * and subscribe gives nullptr from then on.
 */
#include "tools/platform/web/WebFeed.h"

#include <algorithm>

namespace vantrel::platform {

std::shared_ptr<WebFeed::Client> WebFeed::subscribe() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_stopped || _clients.size() >= _max_clients) return nullptr;
    _clients.push_back(std::make_shared<Client>());
    return _clients.back();
}

void WebFeed::unsubscribe(const std::shared_ptr<Client>& client) {
    std::lock_guard<std::mutex> lock(_mutex);
    _clients.erase(std::remove(_clients.begin(), _clients.end(), client), _clients.end());
}

void WebFeed::publish(const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& c : _clients) {
            // With a cap of 512 the 513th unread message is dropped and the client marked.
            if (c->queue.size() >= _queue_cap) {
                c->overflowed = true;
                continue;
            }
            c->queue.push_back(message);
        }
    }
    _wake.notify_all();
}

bool WebFeed::next(const std::shared_ptr<Client>& client, std::chrono::milliseconds wait, std::string& message) {
    std::unique_lock<std::mutex> lock(_mutex);
    // Publishing wakes all readers, so each one checks its own client and goes back to waiting if
    // nothing is there for it.
    _wake.wait_for(lock, wait, [&] { return _stopped || client->overflowed || !client->queue.empty(); });
    if (_stopped) return false;
    if (client->overflowed) {
        client->overflowed = false;
        // What is queued predates the gap, and the state fetched after a resync replaces it.
        client->queue.clear();
        message = "resync";
        return true;
    }
    if (client->queue.empty()) return false;
    message = std::move(client->queue.front());
    client->queue.pop_front();
    return true;
}

void WebFeed::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopped = true;
    }
    _wake.notify_all();
}

bool WebFeed::stopped() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _stopped;
}

std::size_t WebFeed::clients() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _clients.size();
}

}  // namespace vantrel::platform
