// The web view: one page, a JSON API under /api/ and a live feed of
// Server-Sent Events, on its own threads. The frame path only hands it
// events (observe), which never wait on a browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/platform/dialogue/Events.h"
#include "tools/platform/store/AlarmStore.h"
#include "tools/platform/web/WebFeed.h"
#include "tools/platform/web/WebState.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vantrel::platform {

class Store;
class WebHttp;
class WebListener;

struct WebSettings {
    std::string address = "127.0.0.1";
    int port = 0;  // 0 picks a free one
    std::string chart_js = "/usr/share/javascript/chart.js/chart.min.js";
    std::size_t max_live = 32;                         // live feeds at once
    std::size_t max_body = 4096;                       // bytes of a request body
    std::size_t threads = 1024;                        // requests answered at once (a worker each, started when needed)
    std::size_t connections = 4096;                    // connections held at once, requests arriving or answered
    std::size_t per_address = 256;                     // of them from one client address
    std::chrono::milliseconds request_deadline{5000};  // a whole request, from its connection's accept
    std::chrono::milliseconds answer_deadline{10000};  // a whole answer but a live feed
};

class WebServer {
public:
    // request(station, line) hands a dialogue request to the frame side; it
    // must not block.
    using RequestHandler = std::function<void(int station, const std::string& line)>;

    // send(station, bytes) hands a whole frame to the frame side; it must
    // not block either.
    using SendHandler = std::function<void(int station, const std::string& bytes)>;

    WebServer(WebSettings settings, Store* store, RequestHandler request);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    bool open(std::string& error);
    unsigned short port() const { return _port; }
    std::string url() const;
    void observe(const common::Event& stamped, const common::FrameRecordPtr& frame = nullptr);
    // Before open: where composed frames go (none: the page cannot send
    // them), and the limits the values are checked against.
    void set_sender(SendHandler send) { _send = std::move(send); }
    void set_stations(StationsFile stations) { _state.set_stations(std::move(stations)); }
    void set_limits(Limits limits) {
        _limits = limits;
        _state.set_limits(std::move(limits));
    }
    void stop();

private:
    // One handler per route; routes() binds them.
    void routes();
    void get_chart_js(const httplib::Request&, httplib::Response& res);
    void get_stations(const httplib::Request&, httplib::Response& res);
    void get_exceedances(const httplib::Request&, httplib::Response& res);
    void get_factor(const httplib::Request& req, httplib::Response& res);
    void post_decode(const httplib::Request& req, httplib::Response& res);
    void post_send(const httplib::Request& req, httplib::Response& res);
    void get_frames(const httplib::Request&, httplib::Response& res);
    void get_exchanges(const httplib::Request&, httplib::Response& res);
    void get_state(const httplib::Request&, httplib::Response& res);
    void get_requests(const httplib::Request&, httplib::Response& res);
    void get_series(const httplib::Request& req, httplib::Response& res);
    void post_request(const httplib::Request& req, httplib::Response& res);
    void get_events(const httplib::Request&, httplib::Response& res);
    void get_history(const httplib::Request& req, httplib::Response& res);
    void get_alarms(const httplib::Request&, httplib::Response& res);
    void get_completeness(const httplib::Request& req, httplib::Response& res);
    void post_alarm_ack(const httplib::Request& req, httplib::Response& res);
    void get_report(const httplib::Request& req, httplib::Response& res);
    // Hands a request the listener read whole to the library.
    void serve(int fd, const std::string& request);
    bool host_allowed(const std::string& host) const;

    const WebSettings _settings;
    Store* const _store;
    const RequestHandler _request;
    SendHandler _send;
    WebState _state;
    Limits _limits;
    AlarmStore _alarm_store;
    bool _alarms_kept = false;
    WebFeed _feed;
    std::string _chart_js;
    std::unique_ptr<WebHttp> _http;
    std::unique_ptr<WebListener> _listener;
    unsigned short _port = 0;
};

}  // namespace vantrel::platform
