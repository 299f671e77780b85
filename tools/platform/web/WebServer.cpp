/*
 * Serves the browser page from memory, current state and history as JSON, reports as a page, and a
 * live event feed. The listener passes each whole request to serve, which runs the library's
 * parsing and routing on a worker, and the routes lead to the handlers. observe brings events into
 * the shared state, publishes the resulting message to the feed and saves alarm changes. open
 * prepares routes, alarms and the library before the listener starts. stop ends the feed before it
 * waits for the workers, since each feed client occupies one.
 */
#include "tools/platform/web/WebServer.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <regex>
#include <sstream>
#include <vector>

#include <httplib.h>

#include "tools/common/Escape.h"
#include "tools/common/EventClock.h"
#include "tools/common/ItemKey.h"
#include "tools/common/RegularFile.h"
#include "tools/platform/dialogue/Decode.h"
#include "tools/platform/dialogue/RequestBody.h"
#include "tools/platform/dialogue/RequestCatalog.h"
#include "tools/platform/dialogue/SendLines.h"
#include "tools/platform/store/Store.h"
#include "tools/platform/web/ConnectionStream.h"
#include "tools/platform/web/WebAssets.h"
#include "tools/platform/web/WebHistory.h"
#include "tools/platform/web/WebHttp.h"
#include "tools/platform/web/WebListener.h"

namespace vantrel::platform {

using common::Event;
using common::event_json;
using common::now_ms;

namespace {

// Bounds how long a quiet feed goes without checking for a stop. Fifteen empty waits of 1000 ms
// mean a comment line about every 15 seconds.
constexpr auto kFeedWait = std::chrono::milliseconds(1000);
constexpr int kKeepAliveEvery = 15;  // feed waits without a message before a comment line
// Six hours, 21,600,000 ms: how far back a series read from the store begins.
constexpr std::int64_t kSeriesSpanMs = 6 * 3600 * 1000;
constexpr int kSeriesPoints = 600;

void reply_json(httplib::Response& res, const Event& e, int status = 200) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(event_json(e), "application/json; charset=utf-8");
}

void reply_error(httplib::Response& res, int status, const std::string& message) {
    reply_json(res, Event{{"error", message}}, status);
}

// Whether the body is JSON, or else a 415 answer. A JSON body cannot come
// from another site's form without the browser asking first, and that
// question gets no answer here.
bool json_body(const httplib::Request& req, httplib::Response& res) {
    // rfind from position 0 tests the beginning only, so "application/json; charset=utf-8" passes
    // too.
    if (req.get_header_value("Content-Type").rfind("application/json", 0) == 0) return true;
    reply_error(res, 415, "application/json wanted");
    return false;
}

// Headers every answer carries: the page loads nothing from elsewhere and
// cannot be framed by another site.
void harden(httplib::Response& res) {
    // Set in the pre-routing step, so refusals made there carry these headers as well.
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'");
    res.set_header("Referrer-Policy", "no-referrer");
}

// A file of the page from memory: the library reads the parts it sends
// (the whole file or one range) from the one copy.
void serve_file(httplib::Response& res, const std::string& body, const char* type) {
    // The provider runs after the handler has returned and holds body by reference, so body must
    // outlive the answer. A handler's local string would dangle.
    res.set_content_provider(body.size(), type,
                             [&body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 // offset and length come from the library: a request for bytes
                                 // 100-199 arrives here as offset 100, length 100.
                                 return sink.write(body.data() + offset, length);
                             });
}

// The live feed is the one answer without a deadline.
bool live_feed(const std::string& request) {
    static const std::string feed = "GET /api/events";
    // The byte after the path must end it: "GET /api/events?x=1" is the feed, while "GET
    // /api/eventsource" is not and keeps its deadline.
    return request.compare(0, feed.size(), feed) == 0 &&
           (request.size() == feed.size() || request[feed.size()] == ' ' || request[feed.size()] == '?');
}

}  // namespace

// store may be null: series then come from memory and alarms are not kept on disk.
WebServer::WebServer(WebSettings settings, Store* store, RequestHandler request)
    : _settings(std::move(settings)),
      _store(store),
      _request(std::move(request)),
      _feed(_settings.max_live),
      _http(std::make_unique<WebHttp>()) {}

WebServer::~WebServer() { stop(); }

std::string WebServer::url() const {
    const bool v6 = _settings.address.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + _settings.address + "]" : _settings.address) + ":" + std::to_string(_port) + "/";
}

bool WebServer::host_allowed(const std::string& host) const {
    // A page of another site that a DNS name pointed at 127.0.0.1 sends its
    // own name: only the names of this machine's loopback are served.
    if (_settings.address == "0.0.0.0" || _settings.address == "::") return true;
    // The port is part of the comparison: on port 8080 "localhost:8080" is served and
    // "localhost:8081" is not. _port is set before the listener starts, so no request sees it
    // unset.
    const std::string port = ":" + std::to_string(_port);
    for (const std::string& name :
         {std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]"), _settings.address})
        if (host == name + port) return true;
    return false;
}

bool WebServer::open(std::string& error) {
    std::string chart;
    std::string ignored;
    // A chart script that cannot be read, or exceeds the 8 MiB limit given here, does not stop the
    // platform. The string stays empty and /chart.js answers 404.
    if (common::read_regular_file(_settings.chart_js, 8u << 20, chart, ignored)) _chart_js = chart;
    _http->set_payload_max_length(_settings.max_body);
    // Runs before any route is looked up. Handled ends the request with the answer set here, and
    // Unhandled lets the routing go on.
    _http->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        harden(res);
        // Other methods, HEAD and OPTIONS among them, end here. Refusing OPTIONS is what leaves a
        // browser's question about a cross-site JSON post without permission.
        if (req.method != "GET" && req.method != "POST") {
            reply_error(res, 405, "only GET, and POST for requests");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (!host_allowed(req.get_header_value("Host"))) {
            reply_error(res, 421, "unknown host");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    routes();
    // Alarms are kept at the store's own path. A failure here fails open, before any port is
    // taken.
    if (_store) {
        std::string why;
        _alarms_kept = _alarm_store.open(_store->path(), why);
        if (!_alarms_kept) {
            error = why;
            return false;
        }
        // Restored before the listener starts, so the first page already shows earlier alarms.
        _state.restore_alarms(_alarm_store.load(AlarmTracker::kMaxClosed));
    }
    // Must come before the listener starts, while no worker is using the library.
    _http->warm_up();
    ListenSettings listen;
    listen.address = _settings.address;
    listen.port = _settings.port;
    listen.per_address = _settings.per_address;
    listen.total = _settings.connections;
    listen.workers = _settings.threads;
    listen.head.body = _settings.max_body;
    listen.request_deadline = _settings.request_deadline;
    _listener =
        std::make_unique<WebListener>(listen, [this](int fd, const std::string& request) { serve(fd, request); });
    // The descriptor and port exist only after this. Both are passed on before start, because a
    // worker may answer a request immediately afterwards and needs them for the Host check and the
    // content providers.
    if (!_listener->open(error)) return false;
    _port = _listener->port();
    _http->set_serving(_listener->fd());
    _listener->start();
    return true;
}

void WebServer::serve(int fd, const std::string& request) {
    // A client that stops reading is let go after a second without
    // progress, and any answer but the live feed within its deadline.
    const auto deadline = live_feed(request) ? ConnectionStream::Clock::time_point::max()
                                             : ConnectionStream::Clock::now() + _settings.answer_deadline;
    ConnectionStream stream(fd, request, std::chrono::milliseconds(1000), deadline);
    bool closed = false;
    // The library answers a handler's exception with 500 itself; what else
    // escapes (no memory for an answer) ends this connection only.
    try {
        // The true tells the library to close after this answer, so a connection carries one
        // request. The listener closes the descriptor itself once serve returns.
        _http->process_request(stream, true, closed, nullptr);
    } catch (const std::exception&) {
    }
}

void WebServer::routes() {
    auto asset = [](const char* type, const std::string& body) {
        // The route keeps a reference to body for as long as the server lives, so only strings
        // that last that long may be passed.
        return [type, &body](const httplib::Request&, httplib::Response& res) {
            // no-cache lets the browser keep a copy but makes it ask before using it, so an old
            // script is not paired with a new page.
            res.set_header("Cache-Control", "no-cache");
            serve_file(res, body, type);
        };
    };
    // Wraps a member function as a route handler. It captures this, so the server object must
    // outlive the routes and stay in place.
    auto handler = [this](void (WebServer::*method)(const httplib::Request&, httplib::Response&)) {
        return [this, method](const httplib::Request& req, httplib::Response& res) { (this->*method)(req, res); };
    };
    _http->Get("/", asset("text/html; charset=utf-8", web_index_html()));
    _http->Get("/app.js", asset("text/javascript; charset=utf-8", web_app_js()));
    _http->Get("/style.css", asset("text/css; charset=utf-8", web_style_css()));
    _http->Get("/chart.js", handler(&WebServer::get_chart_js));
    _http->Get("/api/stations", handler(&WebServer::get_stations));
    _http->Get("/api/exceedances", handler(&WebServer::get_exceedances));
    // At most nine digits, so the largest id is 999999999. That fits an int, and the std::stoi
    // calls in the handlers cannot overflow or meet a non-digit.
    _http->Get(R"(/api/stations/(\d{1,9})/factor)", handler(&WebServer::get_factor));
    _http->Post("/api/decode", handler(&WebServer::post_decode));
    _http->Post(R"(/api/stations/(\d{1,9})/send)", handler(&WebServer::post_send));
    _http->Get("/api/frames", handler(&WebServer::get_frames));
    _http->Get("/api/exchanges", handler(&WebServer::get_exchanges));
    _http->Get("/api/state", handler(&WebServer::get_state));
    _http->Get("/api/requests", handler(&WebServer::get_requests));
    _http->Get(R"(/api/stations/(\d{1,9})/series)", handler(&WebServer::get_series));
    _http->Post(R"(/api/stations/(\d{1,9})/request)", handler(&WebServer::post_request));
    _http->Get("/api/events", handler(&WebServer::get_events));
    _http->Get("/api/history", handler(&WebServer::get_history));
    _http->Get("/api/alarms", handler(&WebServer::get_alarms));
    _http->Get("/api/completeness", handler(&WebServer::get_completeness));
    _http->Post("/api/alarms/ack", handler(&WebServer::post_alarm_ack));
    _http->Get("/api/report", handler(&WebServer::get_report));
}

void WebServer::get_chart_js(const httplib::Request&, httplib::Response& res) {
    if (_chart_js.empty()) {
        res.status = 404;
        return;
    }
    // The browser may reuse the chart script for an hour without asking, unlike the page's own
    // files.
    res.set_header("Cache-Control", "max-age=3600");
    serve_file(res, _chart_js, "text/javascript; charset=utf-8");
}

void WebServer::get_stations(const httplib::Request&, httplib::Response& res) {
    reply_json(res, _state.stations(now_ms()));
}

void WebServer::get_exceedances(const httplib::Request&, httplib::Response& res) {
    reply_json(res, _state.exceedances());
}

void WebServer::get_factor(const httplib::Request& req, httplib::Response& res) {
    const int id = std::stoi(req.matches[1].str());
    const std::string code = req.get_param_value("code");
    // code must name a factor alone; a key that also has a field is refused here and belongs to
    // the series route.
    if (code.empty() || code.size() > 32 || !segment_safe(code) || common::split_item_key(code).has_field) {
        reply_error(res, 400, "code=FACTOR wanted");
        return;
    }
    reply_json(res, Event{{"code", code}, {"kinds", _state.factor_series(id, code)}});
}

void WebServer::post_decode(const httplib::Request& req, httplib::Response& res) {
    if (!json_body(req, res)) return;
    // With exceptions turned off, bad JSON gives a discarded value. Key presence is tested before
    // each lookup, because operator[] on a const object must not be given a missing key.
    const Event body = Event::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("text") || !body["text"].is_string()) {
        reply_error(res, 400, "{\"text\": \"FRAMES OR DATA SEGMENTS, ONE A LINE\"} wanted");
        return;
    }
    Event list = Event::array();
    for (Event& e : decode_frames(body["text"].get<std::string>(), 20)) list.push_back(std::move(e));
    reply_json(res, list);
}

void WebServer::post_send(const httplib::Request& req, httplib::Response& res) {
    if (!json_body(req, res)) return;
    const int id = std::stoi(req.matches[1].str());
    const Event body = Event::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("frame") || !body["frame"].is_string()) {
        reply_error(res, 400, "{\"frame\": \"##... or a data segment\"} wanted");
        return;
    }
    const std::string line = body["frame"].get<std::string>();
    std::string bytes;
    // The length is tested first, so an overlong line is never converted.
    if (line.size() > 2048 || !bytes_for_line(line, ContentFaults{}, bytes)) {
        reply_error(res, 400, "a frame (##...) or a data segment of at most 2048 bytes wanted");
        return;
    }
    // Adds the line end if it is missing: "AB" becomes "AB\r\n", and text already ending so stays
    // as it is. The size test comes first because size() - 2 would wrap around on shorter text.
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) bytes += "\r\n";
    // Calling an empty function would throw, so a platform without a sender answers 503 instead.
    if (!_send) {
        reply_error(res, 503, "this platform sends no composed frames");
        return;
    }
    if (!_state.has_station(id)) {
        reply_error(res, 404, "no station " + std::to_string(id));
        return;
    }
    _send(id, bytes);
    // 202 says that the frame was queued, not that the station received it. The frame is returned
    // escaped, with any line end added above.
    reply_json(res, Event{{"queued", true}, {"station", id}, {"frame", common::escape_bytes(bytes)}}, 202);
}

void WebServer::get_frames(const httplib::Request&, httplib::Response& res) { reply_json(res, _state.frames()); }

void WebServer::get_exchanges(const httplib::Request&, httplib::Response& res) { reply_json(res, _state.exchanges()); }

void WebServer::get_state(const httplib::Request&, httplib::Response& res) {
    // Each part is a separate call on the state, so an event observed in between may show in a
    // later part and not in an earlier one.
    reply_json(res, Event{{"stations", _state.stations(now_ms())},
                          {"never_seen", _state.never_seen()},
                          {"frames", _state.frames()},
                          {"exchanges", _state.exchanges()},
                          {"acceptance", _state.acceptance()},
                          {"stored", _store != nullptr}});
}

void WebServer::get_requests(const httplib::Request&, httplib::Response& res) {
    Event list = Event::array();
    for (const auto& kind : request_kinds()) {
        Event params = Event::array();
        for (const RequestParam& p : kind.params) {
            // Bounds are added only for numeric kinds and choices only for "choice", so a reader
            // of this list must look at kind before expecting them.
            Event j{{"name", p.name}, {"kind", p.kind}, {"required", p.required}};
            if (p.kind == "int" || p.kind == "number") {
                j["min"] = p.min;
                j["max"] = p.max;
            }
            if (p.kind == "choice") j["choices"] = p.choices;
            params.push_back(j);
        }
        list.push_back(Event{{"name", kind.name},
                             {"cn", kind.cn},
                             {"meaning", kind.meaning},
                             {"type", kind.command_type},
                             {"params", params}});
    }
    reply_json(res, list);
}

void WebServer::get_series(const httplib::Request& req, httplib::Response& res) {
    const int id = std::stoi(req.matches[1].str());
    const std::string key = req.get_param_value("key");
    const std::string cn = req.get_param_value("cn");
    // An empty cn passes this test, whereas key below is required.
    if (cn.size() > 4 || !segment_safe(cn)) {
        reply_error(res, 400, "cn=CN of a data kind wanted");
        return;
    }
    if (key.empty() || key.size() > 64) {
        reply_error(res, 400, "key=CODE-FIELD wanted");
        return;
    }
    const std::string mn = _state.mn_of(id);
    const common::ItemKey k = common::split_item_key(key);
    // The store needs the station's MN and a key with a field. If either is missing, or there is
    // no store, the series comes from memory.
    if (_store && !mn.empty() && k.has_field) {
        Event points = Event::array();
        for (const StorePoint& p : _store->series(mn, k.code, k.field, now_ms() - kSeriesSpanMs, kSeriesPoints, cn))
            points.push_back(Event{{"ms", p.ms}, {"value", p.value}});
        // Returned even when the store has no points; memory is not tried after it. source tells
        // the page where the points came from.
        reply_json(res, Event{{"key", key}, {"source", "store"}, {"points", points}});
        return;
    }
    reply_json(res, Event{{"key", key}, {"source", "memory"}, {"points", _state.series(id, key)}});
}

void WebServer::post_request(const httplib::Request& req, httplib::Response& res) {
    if (!json_body(req, res)) return;
    const int id = std::stoi(req.matches[1].str());
    std::string line, error;
    // Turns the JSON body into the request line, or fills error with the text for the 400 answer.
    // A bad body is therefore reported before an unknown station.
    if (!request_line_of_body(req.body, line, error)) {
        reply_error(res, 400, error);
        return;
    }
    if (!_state.has_station(id)) {
        reply_error(res, 404, "no station " + std::to_string(id));
        return;
    }
    _request(id, line);
    reply_json(res, Event{{"queued", true}, {"station", id}, {"request", line}}, 202);
}

void WebServer::get_events(const httplib::Request&, httplib::Response& res) {
    // A feed client holds its worker until it leaves, so the limit on clients also keeps workers
    // free for other requests.
    auto client = _feed.subscribe();
    if (!client) {
        reply_error(res, 503, "too many live connections");
        return;
    }
    res.set_header("Cache-Control", "no-store");
    // The library calls the first function again for as long as it returns true, and idle lives in
    // that function, one count per client. The second runs when the answer is over, whether or not
    // it succeeded, and gives the client's place back.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, client, idle = 0](std::size_t, httplib::DataSink& sink) mutable {
            std::string message;
            // No message means either that the wait ran out or that the feed was stopped, so
            // stopped is asked next; returning false ends the answer.
            if (!_feed.next(client, kFeedWait, message)) {
                if (_feed.stopped()) return false;
                // Empty waits 1 to 14 return without writing and the fifteenth sends the ping.
                if (++idle < kKeepAliveEvery) return true;
                idle = 0;
                static const std::string ping = ": ping\n\n";
                // A failed write returns false and ends the feed, so the ping also reveals a
                // client that left during a quiet time.
                return sink.write(ping.data(), ping.size());
            }
            idle = 0;
            // The message {"a":1} goes out as the line data: {"a":1} and a blank line, which ends
            // the event. A message must hold no line break, or the part after it would not count
            // as data. The word resync becomes a named event instead.
            const std::string chunk = message == "resync" ? "event: resync\ndata: {}\n\n" : "data: " + message + "\n\n";
            return sink.write(chunk.data(), chunk.size());
        },
        [this, client](bool) { _feed.unsubscribe(client); });
}

// The state is updated first, so a page that asks for it after receiving the message finds the
// event there. Alarm changes are saved even when there is no message to publish.
void WebServer::observe(const Event& stamped, const common::FrameRecordPtr& frame) {
    const Event message = _state.observe(stamped, now_ms(), frame);
    if (!message.empty()) _feed.publish(event_json(message));
    if (_alarms_kept) {
        for (const AlarmEvent& e : _state.take_alarm_changes()) _alarm_store.save(e);
    }
}

void WebServer::stop() {
    // Must come first: workers in the feed leave only once it is stopped, and the listener's stop
    // waits for them.
    _feed.stop();
    // The library's content providers end when its listening socket is gone;
    // the listener then ends every connection and waits for its workers.
    _http->set_serving(-1);
    // Null if open failed before creating it, or was never called.
    if (_listener) _listener->stop();
    // The workers have ended, so no acknowledgement can arrive after this last save. Clearing the
    // flag lets the destructor call stop again without saving or closing twice.
    if (_alarms_kept) {
        for (const AlarmEvent& e : _state.take_alarm_changes()) _alarm_store.save(e);
        _alarm_store.close();
        _alarms_kept = false;
    }
}

void WebServer::get_history(const httplib::Request& req, httplib::Response& res) {
    // Without a store the path is empty, and history_answer decides on the status and body for
    // that too.
    const WebAnswer a =
        history_answer(_store ? _store->path() : std::string(), WebParams(req.params.begin(), req.params.end()));
    res.status = a.status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(a.body, a.type);
}

void WebServer::get_report(const httplib::Request& req, httplib::Response& res) {
    const WebAnswer a = report_answer(_store ? _store->path() : std::string(),
                                      WebParams(req.params.begin(), req.params.end()), _limits);
    res.status = a.status;
    res.set_header("Cache-Control", "no-store");
    // The report is a page of its own with its print style inline; it runs
    // no script and loads nothing.
    res.headers.erase("Content-Security-Policy");
    // set_header adds a header and does not replace one. Without the erase above, both policies
    // would be sent, the browser would enforce both, and the report's inline style would be
    // blocked.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_content(a.body, a.type);
}

void WebServer::get_completeness(const httplib::Request& req, httplib::Response& res) {
    const WebAnswer a = completeness_answer(_store ? _store->path() : std::string(),
                                            WebParams(req.params.begin(), req.params.end()), now_ms());
    res.status = a.status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(a.body, a.type);
}

void WebServer::get_alarms(const httplib::Request&, httplib::Response& res) {
    reply_json(res, _state.alarms(now_ms()));
}

void WebServer::post_alarm_ack(const httplib::Request& req, httplib::Response& res) {
    if (!json_body(req, res)) return;
    const Event body = Event::parse(req.body, nullptr, false);
    // An id such as 1.5 or "7" is refused here, so the later conversion to a 64-bit integer does
    // not throw on its type.
    if (body.is_discarded() || !body.is_object() || !body.contains("id") || !body["id"].is_number_integer() ||
        !body.contains("by") || !body["by"].is_string()) {
        reply_error(res, 400, "{\"id\": N, \"by\": \"name\"} wanted");
        return;
    }
    const std::string by = body["by"].get<std::string>();
    // The name must fit on one line, so both CR and LF are refused.
    if (by.empty() || by.size() > 64 || by.find_first_of("\r\n") != std::string::npos) {
        reply_error(res, 400, "by: a name of 1 to 64 characters on one line");
        return;
    }
    // Finding the alarm and marking it are one call, so no separate lookup can go stale in
    // between.
    if (!_state.acknowledge_alarm(body["id"].get<std::int64_t>(), by, now_ms())) {
        reply_error(res, 404, "no such alarm");
        return;
    }
    if (_alarms_kept) {
        // Saved before the reply, so the page hears of success only after the save was attempted.
        // This takes every waiting change, including those left by observe.
        for (const AlarmEvent& e : _state.take_alarm_changes()) _alarm_store.save(e);
    }
    reply_json(res, Event{{"acknowledged", body["id"]}, {"by", by}});
}

}  // namespace vantrel::platform
