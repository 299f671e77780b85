// A connection whose request is still arriving. Its bytes are taken as they
// come, without a thread of its own waiting on it, until the request is
// whole (within the head's bounds) or refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "tools/platform/web/RequestHead.h"

namespace vantrel::platform {

class PendingRequest {
public:
    using Clock = std::chrono::steady_clock;
    enum class Step { More, Whole, Closed };

    PendingRequest(int socket, std::string from, Clock::time_point due, std::uint64_t number, const HeadLimits& limits)
        : fd(socket), address(std::move(from)), deadline(due), serial(number), _head(limits) {}

    // Reads what the socket (non-blocking) has. Closed: the client left, or
    // was refused (the answer sent); the caller closes the socket.
    Step read_more();
    // Once Whole: the request as the library is to see it.
    std::string take_request();
    // At the deadline: says so to a client that sent part of a request.
    void answer_late(std::chrono::milliseconds allowed) const;

    const int fd;
    const std::string address;
    const Clock::time_point deadline;
    const std::uint64_t serial;  // tells this connection from a later one on the same descriptor

private:
    bool whole() const;

    RequestHead _head;
    std::string _bytes;
};

// An answer of the listener's own (a request refused before the library saw
// it): status line, a closing connection, the reason as text.
std::string plain_answer(int status, const std::string& reason);

}  // namespace vantrel::platform
