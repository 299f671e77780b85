// cpp-httplib's server with its request handling opened to the web view's
// own listener. The library's accept loop and its per-connection reads are
// not used: they wait on a client for as long as it trickles and grow a
// line until it ends. The library runs content providers only while its
// listening socket is set, so the listener's stands in for it.
#pragma once

#include <httplib.h>

namespace vantrel::platform {

class WebHttp : public httplib::Server {
public:
    using Server::process_request;
    void set_serving(int fd) { svr_sock_ = fd; }
    // Runs a few requests through the library, answers discarded, before any
    // worker does: the library builds its parsing regexes on first use, and
    // a first use by two workers at once is a race ThreadSanitizer reports
    // (the library is not built with it and its guard is not seen).
    void warm_up();
};

}  // namespace vantrel::platform
