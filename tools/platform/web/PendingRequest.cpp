/*
 * Collects one request from a non-blocking socket across as many calls as it takes. read_more
 * appends what has arrived and has RequestHead scan it until the head is done, then reads on to
 * the end of the announced body. Whole allows one take_request, which gives the buffer away; a
 * refusal is answered here and reported as Closed, leaving the descriptor to the caller.
 */
#include "tools/platform/web/PendingRequest.h"

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>

namespace vantrel::platform {

namespace {

const char* status_text(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

// One try: a client that does not read its refusal does not get it.
void send_once(int fd, const std::string& bytes) {
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

std::string plain_answer(int status, const std::string& reason) {
    // The newline is added before the size is taken, so Content-Length counts it.
    const std::string body = reason + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + status_text(status) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\nConnection: "
           "close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool PendingRequest::whole() const {
    // The state is tested first because the head's size is 0 until the head is done: an empty
    // buffer would otherwise pass as whole.
    return _head.state() == RequestHead::State::Done && _bytes.size() >= _head.head_size() + _head.body_size();
}

PendingRequest::Step PendingRequest::read_more() {
    char chunk[4096];
    while (!whole()) {
        std::size_t want = sizeof chunk;
        // Past the head only the body it announced is read; pipelined bytes
        // after it stay unread (one request per connection).
        if (_head.state() == RequestHead::State::Done)
            want = std::min(want, _head.head_size() + _head.body_size() - _bytes.size());
        // With a head of 200 bytes, a body of 50 and 230 bytes held, want is 20 here.
        const ssize_t n = ::recv(fd, chunk, want, MSG_DONTWAIT);
        if (n == 0) return Step::Closed;
        if (n < 0) {
            if (errno == EINTR) continue;
            // EAGAIN means the socket is drained for now, so the caller comes back when it is
            // readable again.
            return errno == EAGAIN || errno == EWOULDBLOCK ? Step::More : Step::Closed;
        }
        _bytes.append(chunk, static_cast<std::size_t>(n));
        if (_head.state() == RequestHead::State::More && _head.scan(_bytes) == RequestHead::State::Refused) {
            send_once(fd, plain_answer(_head.status(), _head.reason()));
            return Step::Closed;
        }
    }
    return Step::Whole;
}

std::string PendingRequest::take_request() {
    // A chunk read while the head was still open may run past the body; those extra bytes are cut
    // off here.
    _bytes.resize(_head.head_size() + _head.body_size());
    return _head.dropped().empty() ? std::move(_bytes) : without_dropped(_bytes, _head);
}

void PendingRequest::answer_late(std::chrono::milliseconds allowed) const {
    // A client that sent nothing has no request to be answered, so it gets no 408.
    if (!_bytes.empty())
        send_once(fd, plain_answer(408, "request not complete within " + std::to_string(allowed.count()) + " ms"));
}

}  // namespace vantrel::platform
