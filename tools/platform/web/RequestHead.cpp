/*
 * Checks a request head in one pass over a buffer the caller keeps appending to. scan resumes at
 * _scanned, ends a line at each newline and hands it to take_line, which records the body's
 * length, the lines to drop and the end of the head. Positions are kept as offsets, not pointers,
 * because the buffer may move as it grows.
 */
#include "tools/platform/web/RequestHead.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "tools/platform/web/WebRange.h"

namespace vantrel::platform {

namespace {

// Only the request's bytes are lowered, so name must be given in lower case.
bool same_name(const std::string& bytes, std::size_t begin, std::size_t end, const char* name) {
    std::size_t i = begin;
    for (; i < end && *name != '\0'; ++i, ++name)
        if (std::tolower(static_cast<unsigned char>(bytes[i])) != *name) return false;
    return i == end && *name == '\0';
}

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

RequestHead::State RequestHead::refuse(int status, std::string reason) {
    _status = status;
    _reason = std::move(reason);
    return _state = State::Refused;
}

RequestHead::State RequestHead::scan(const std::string& bytes) {
    for (; _state == State::More && _scanned < bytes.size(); ++_scanned) {
        // At a bound of 16384 the byte at offset 16384, the 16385th, is the first one refused.
        if (_scanned + 1 > _limits.head) return refuse(431, "request head longer than " + std::to_string(_limits.head));
        if (bytes[_scanned] != '\n') {
            if (_scanned + 1 - _line_start <= _limits.line) continue;
            if (_lines == 0) return refuse(414, "request line longer than " + std::to_string(_limits.line));
            return refuse(431, "header line longer than " + std::to_string(_limits.line));
        }
        std::size_t end = _scanned;
        // A bare newline ends a line as well as CR LF does.
        if (end > _line_start && bytes[end - 1] == '\r') --end;
        const std::size_t next = _scanned + 1;
        take_line(bytes, _line_start, end, next);
        _line_start = next;
    }
    return _state;
}

RequestHead::State RequestHead::take_line(const std::string& bytes, std::size_t begin, std::size_t end,
                                          std::size_t next) {
    // The first line is only checked for being empty; its method and path are left to the library.
    if (_lines++ == 0) return begin == end ? refuse(400, "no request line") : State::More;
    if (begin == end) {
        _head_size = next;
        return _state = State::Done;
    }
    const std::size_t colon = bytes.find(':', begin);
    // The search does not stop at end and may find a colon in a later line; that and npos both
    // fail this test.
    if (colon >= end) return refuse(400, "a header line without a colon");
    std::size_t value_begin = colon + 1;
    std::size_t value_end = end;
    while (value_begin < value_end && blank(bytes[value_begin])) ++value_begin;
    while (value_end > value_begin && blank(bytes[value_end - 1])) --value_end;
    const std::string value = bytes.substr(value_begin, value_end - value_begin);
    if (same_name(bytes, begin, colon, "content-length")) {
        // At most 18 digits fit 64 bits, so stoull cannot throw. A sign, or a list such as "5, 5",
        // is refused.
        if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            }))
            return refuse(400, "a bad Content-Length");
        const std::size_t length = std::stoull(value);
        // A repeated header with the same length passes; two lengths would leave it open where the
        // body ends.
        if (_has_length && length != _body_size) return refuse(400, "two Content-Length headers that differ");
        if (length > _limits.body) return refuse(413, "body longer than " + std::to_string(_limits.body));
        _has_length = true;
        _body_size = length;
    } else if (same_name(bytes, begin, colon, "transfer-encoding")) {
        return refuse(411, "a body with a Content-Length wanted");
    } else if (same_name(bytes, begin, colon, "range") && !range_served(value)) {
        // The span runs to next and so takes the line end with it; a line end left behind would
        // read as the empty line that closes the head.
        _dropped.emplace_back(begin, next);
    }
    return State::More;
}

std::string without_dropped(const std::string& bytes, const RequestHead& head) {
    std::string kept;
    kept.reserve(bytes.size());
    std::size_t at = 0;
    for (const auto& span : head.dropped()) {
        // Spans are in ascending order, as the lines were scanned. For 100 bytes and a span [30,
        // 50) this keeps 0 to 29, and the append after the loop keeps 50 to 99.
        kept.append(bytes, at, span.first - at);
        at = span.second;
    }
    kept.append(bytes, at, std::string::npos);
    return kept;
}

}  // namespace vantrel::platform
