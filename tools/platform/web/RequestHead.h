// The head of a request, checked as its bytes arrive: a line that grows past
// its bound is refused while it grows, not when (if ever) it ends, and the
// body a head announces must fit its bound before any of it is read. What it
// passes is small enough to hold whole, so the HTTP library behind it reads
// from memory and never waits on the client.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel::platform {

struct HeadLimits {
    std::size_t line = 8192;   // bytes of the request line or of one header line
    std::size_t head = 16384;  // bytes of the request line and all header lines
    std::size_t body = 4096;   // bytes of a body
};

class RequestHead {
public:
    enum class State { More, Done, Refused };

    explicit RequestHead(HeadLimits limits) : _limits(limits) {}

    // Scans bytes[from..] (bytes[0..from) were scanned by earlier calls: the
    // caller appends and passes what it had). Once Done or Refused, it stays.
    State scan(const std::string& bytes);

    State state() const { return _state; }
    // Done: the head's size (up to and with its empty line) and the body's.
    std::size_t head_size() const { return _head_size; }
    std::size_t body_size() const { return _body_size; }
    // Refused: the status to answer with and why.
    int status() const { return _status; }
    const std::string& reason() const { return _reason; }
    // The header lines to leave out of what the library sees: [begin, end)
    // offsets into the head, each with its line end.
    const std::vector<std::pair<std::size_t, std::size_t>>& dropped() const { return _dropped; }

private:
    State refuse(int status, std::string reason);
    // A whole line [begin, end) without its line end.
    State take_line(const std::string& bytes, std::size_t begin, std::size_t end, std::size_t next);

    const HeadLimits _limits;
    State _state = State::More;
    std::size_t _scanned = 0;     // bytes looked at so far
    std::size_t _line_start = 0;  // where the line being read begins
    std::size_t _lines = 0;
    bool _has_length = false;
    std::size_t _head_size = 0;
    std::size_t _body_size = 0;
    int _status = 0;
    std::string _reason;
    std::vector<std::pair<std::size_t, std::size_t>> _dropped;
};

// A request's bytes with the dropped header lines left out.
std::string without_dropped(const std::string& bytes, const RequestHead& head);

}  // namespace vantrel::platform
