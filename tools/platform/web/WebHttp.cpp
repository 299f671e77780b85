/*
 * Drives the HTTP library with two fixed requests, one GET and one POST, with no socket behind
 * them. An in-memory stream supplies each request's bytes and swallows the answer, so the
 * library's parsing and routing run as for a client while nothing leaves the process.
 */
#include "tools/platform/web/WebHttp.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vantrel::platform {

namespace {

class DiscardStream : public httplib::Stream {
public:
    explicit DiscardStream(std::string request) : _request(std::move(request)) {}
    bool is_readable() const override { return _read < _request.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        // Once the request is used up n is 0, which the library takes as a closed connection, so
        // its parsing ends instead of waiting.
        const std::size_t n = std::min(size, _request.size() - _read);
        std::memcpy(ptr, _request.data() + _read, n);
        _read += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char*, size_t size) override { return static_cast<ssize_t>(size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    const std::string _request;
    std::size_t _read = 0;
};

}  // namespace

void WebHttp::warm_up() {
    for (const char* request :
         {"GET /warm-up?a=1&b=2 HTTP/1.1\r\nHost: warm-up\r\nRange: bytes=0-0\r\nAccept-Encoding: gzip\r\n\r\n",
          "POST /warm-up HTTP/1.1\r\nHost: warm-up\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"}) {
        DiscardStream stream(request);
        bool closed = false;
        // A request that throws is given up and the next one still runs.
        try {
            process_request(stream, true, closed, nullptr);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace vantrel::platform
