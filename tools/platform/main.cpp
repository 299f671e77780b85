// hj212-platform: the monitoring-platform simulator (see README.md).
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <asio.hpp>

#include "tools/common/OutputQueue.h"
#include "tools/common/RegularFile.h"
#include "tools/platform/acceptance/Acceptance.h"
#include "tools/platform/cli/DecodeCommand.h"
#include "tools/platform/cli/ParseOptions.h"
#include "tools/platform/dialogue/Events.h"
#include "tools/platform/dialogue/ReplayFrames.h"
#include "tools/platform/dialogue/RequestCatalog.h"
#include "tools/platform/dialogue/SendLines.h"
#include "tools/platform/monitor/StationsFile.h"
#include "tools/platform/net/FileLimit.h"
#include "tools/platform/net/Server.h"
#ifdef VANTREL_PLATFORM_STORE
#include "tools/platform/report/ReportMain.h"
#include "tools/platform/store/Store.h"
#include "tools/platform/store/StoreExport.h"
#include "tools/platform/store/StoreReplay.h"
#endif
#ifdef VANTREL_PLATFORM_WEB
#include "tools/platform/web/WebServer.h"
#endif

namespace vantrel::platform {
class Store;
}  // namespace vantrel::platform

namespace {

// The request file's lines after the --request ones; empty lines and
// comments ("#") are skipped.
bool read_requests(vantrel::platform::Options& options) {
    if (options.request_file.empty()) return true;
    std::vector<std::string> lines;
    std::string error;
    if (!vantrel::platform::read_send_file(options.request_file, lines, error)) {
        std::cerr << "hj212-platform: " << error << '\n';
        return false;
    }
    // Each line is checked now, not when a station connects: a mistyped
    // request would otherwise be found only in the field.
    const vantrel::platform::StationIdentity identity;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
            continue;
        vantrel::platform::Request checked;
        if (!vantrel::platform::parse_request(line, identity, std::chrono::system_clock::now(), checked, error)) {
            std::cerr << "hj212-platform: " << options.request_file << ":" << i + 1 << ": " << error << '\n';
            return false;
        }
        options.requests.push_back(line);
    }
    return true;
}

// Startup faults of a run (a file, an option this build cannot serve) end
// with 2; a failure to listen, or events lost from the log, with 1.
constexpr int kRunFailed = 1;
constexpr int kBadSetup = 2;

void tell(const std::string& error) { std::cerr << "hj212-platform: " << error << '\n'; }

// The frames every station is sent when it connects: --send lines, then the
// send file's.
bool load_frames(const vantrel::platform::Options& options, std::vector<std::string>& frames) {
    std::vector<std::string> lines = options.send;
    if (!options.send_file.empty()) {
        std::string error;
        if (!vantrel::platform::read_send_file(options.send_file, lines, error)) {
            tell(error);
            return false;
        }
    }
    for (const auto& line : lines) {
        std::string bytes;
        if (vantrel::platform::bytes_for_line(line, options.faults, bytes)) frames.push_back(std::move(bytes));
    }
    return true;
}

// The optional parts of the platform watch the event stream. Each has one
// factory, the only place that knows whether the build has its library: a
// build without it answers an option that asks for the part with an error
// (nullptr), and one that was not asked for with a part that does nothing.

// The SQLite store (--db).
class StorePart {
public:
    virtual ~StorePart() = default;
    // Frames leave the server only once they are stored.
    virtual void attach(vantrel::platform::Server& server) { (void)server; }
    // The store the web view reads, or nullptr.
    virtual vantrel::platform::Store* store() { return nullptr; }
    // After the run: closes the store and reports what it holds.
    virtual void finish(vantrel::platform::EventSink& sink) { (void)sink; }
};

// The web view (--web-port).
class WebPart {
public:
    virtual ~WebPart() = default;
    // Listens, once the server does; false with the reason.
    virtual bool open(vantrel::platform::EventSink& sink, std::string& error) {
        (void)sink;
        (void)error;
        return true;
    }
    virtual void stop() {}
};

#ifdef VANTREL_PLATFORM_STORE
class OpenStore : public StorePart {
public:
    bool open(const vantrel::platform::Options& options, vantrel::platform::EventSink& sink, std::string& error) {
        _file = options.db;
        // Told before open(): the writer thread may tell at once.
        _store.on_dropped([&sink, mib = options.db_queue_mib](const vantrel::platform::DropTally::Report& report) {
            vantrel::common::Event reasons = vantrel::common::Event::object();
            for (const auto& entry : report.reasons) reasons[entry.first] = entry.second;
            sink.emit({{"event", "warning"},
                       {"source", "store"},
                       {"message", std::to_string(report.count) + " events not stored: the store's queue holds " +
                                       std::to_string(mib) + " MiB at most and the store cannot keep up (" +
                                       std::to_string(report.total) + " so far)"},
                       {"dropped", report.count},
                       {"reasons", reasons},
                       {"total", report.total}});
        });
        _store.on_lag([&sink](bool behind, const std::string& message) {
            sink.emit({{"event", "warning"}, {"source", "store"}, {"behind", behind}, {"message", message}});
        });
        if (!_store.open(options.db,
                         vantrel::platform::StoreLimits{options.keep_days, options.max_rows, options.db_max_mib,
                                                        options.db_queue_mib},
                         error))
            return false;
        sink.add_observer([this](const vantrel::common::Event& e, const vantrel::common::FrameRecordPtr& frame) {
            _store.observe(e, frame);
        });
        // A write that fails is told at once: console, JSON, the page.
        _store.on_health([&sink](bool ok, const std::string& message) {
            sink.emit({{"event", ok ? "warning" : "error"}, {"source", "store"}, {"message", message}});
        });
        return true;
    }
    void attach(vantrel::platform::Server& server) override {
        server.set_store_gate([this](std::function<void(bool)> done) { _store.when_stored(std::move(done)); });
    }
    vantrel::platform::Store* store() override { return &_store; }
    void finish(vantrel::platform::EventSink& sink) override {
        _store.close();
        const vantrel::platform::Store::Stats stats = _store.stats();
        vantrel::common::Event dropped_by = vantrel::common::Event::object();
        for (const auto& entry : stats.dropped_by) dropped_by[entry.first] = entry.second;
        sink.emit({{"event", "stored"},
                   {"file", _file},
                   {"frames", stats.frames},
                   {"items", stats.items},
                   {"exchanges", stats.exchanges},
                   {"dropped", stats.dropped},
                   {"dropped_by", dropped_by},
                   {"failed", stats.failed},
                   {"batches", stats.batches},
                   {"queue_peak_bytes", stats.queue_peak}});
    }

private:
    vantrel::platform::Store _store;
    std::string _file;
};
#endif

std::unique_ptr<StorePart> make_store_part(const vantrel::platform::Options& options,
                                           vantrel::platform::EventSink& sink) {
    if (options.db.empty()) return std::make_unique<StorePart>();
#ifdef VANTREL_PLATFORM_STORE
    auto part = std::make_unique<OpenStore>();
    std::string error;
    if (!part->open(options, sink, error)) {
        tell(error);
        return nullptr;
    }
    return part;
#else
    (void)sink;
    tell("this build has no store (SQLite was not found when it was built)");
    return nullptr;
#endif
}

#ifdef VANTREL_PLATFORM_WEB
class OpenWeb : public WebPart {
public:
    OpenWeb(const vantrel::platform::WebSettings& settings, vantrel::platform::Store* store, asio::io_context& io,
            vantrel::platform::Server& server)
        : _address(settings.address), _web(settings, store, [&io, &server](int station, const std::string& line) {
              asio::post(io, [&server, station, line] { server.request_to(station, line); });
          }) {
        _web.set_sender([&io, &server](int station, const std::string& bytes) {
            asio::post(io, [&server, station, bytes] { server.send_to(station, bytes); });
        });
    }
    // The exceedance limits (--limits).
    bool load_limits(const std::string& file) {
        std::string text, error;
        vantrel::platform::Limits limits;
        if (!vantrel::common::read_regular_file(file, 1u << 20, text, error) ||
            !vantrel::platform::parse_limits(text, limits, error)) {
            tell(error.empty() ? file + ": cannot be read" : error);
            return false;
        }
        _web.set_limits(std::move(limits));
        return true;
    }
    // The stations a centre expects (--stations): names, areas, intervals.
    bool load_stations(const std::string& file) {
        vantrel::platform::StationsFile stations;
        std::string error;
        if (!vantrel::platform::load_stations_file(file, stations, error)) {
            tell(error);
            return false;
        }
        _web.set_stations(std::move(stations));
        return true;
    }
    void watch(vantrel::platform::EventSink& sink) {
        sink.add_observer([this](const vantrel::common::Event& e, const vantrel::common::FrameRecordPtr& frame) {
            _web.observe(e, frame);
        });
    }
    bool open(vantrel::platform::EventSink& sink, std::string& error) override {
        if (!_web.open(error)) return false;
        sink.emit({{"event", "web"}, {"address", _address}, {"port", _web.port()}, {"url", _web.url()}});
        return true;
    }
    void stop() override { _web.stop(); }

private:
    const std::string _address;
    vantrel::platform::WebServer _web;
};
#endif

// The web view; it reads store (when there is one) and passes the page's
// requests and frames to server on io's thread.
std::unique_ptr<WebPart> make_web_part(const vantrel::platform::Options& options, vantrel::platform::Store* store,
                                       asio::io_context& io, vantrel::platform::Server& server,
                                       vantrel::platform::EventSink& sink) {
#ifdef VANTREL_PLATFORM_WEB
    vantrel::platform::WebSettings settings;
    settings.address = options.web_address;
    settings.port = options.web_port;
    auto part = std::make_unique<OpenWeb>(settings, store, io, server);
    if (!options.limits.empty() && !part->load_limits(options.limits)) return nullptr;
    if (!options.stations.empty() && !part->load_stations(options.stations)) return nullptr;
    if (options.web_port < 0) return std::make_unique<WebPart>();
    part->watch(sink);
    return part;
#else
    (void)store;
    (void)io;
    (void)server;
    (void)sink;
    if (options.web_port < 0) return std::make_unique<WebPart>();
    tell("this build has no web view (cpp-httplib was not found when it was built)");
    return nullptr;
#endif
}

// Descriptors for every station and web connection (the web view holds up
// to 4096), and some to spare; a shortfall is a warning.
void raise_file_limit(const vantrel::platform::Options& options, vantrel::platform::EventSink& sink) {
    const vantrel::platform::FileLimit files = vantrel::platform::raise_open_file_limit(
        static_cast<unsigned long long>(options.max_stations) + (options.web_port >= 0 ? 4200 : 0) + 64);
    const std::string files_message = vantrel::platform::file_limit_message(files);
    if (!files_message.empty()) sink.emit({{"event", "warning"}, {"message", files_message}});
}

// The recorded run --replay names: a capture file or a stored run.
bool load_replay(const vantrel::platform::Options& options, vantrel::platform::Server& server) {
    if (options.replay.empty()) return true;
    std::vector<vantrel::platform::ReplayFrame> replay;
    std::string error;
    bool loaded = false;
    if (vantrel::platform::looks_like_sqlite(options.replay)) {
#ifdef VANTREL_PLATFORM_STORE
        loaded = vantrel::platform::load_stored_run(options.replay, replay, error);
#else
        error = "this build cannot read a stored run (SQLite was not found when it was built)";
#endif
    } else {
        loaded = vantrel::platform::load_capture(options.replay, replay, error);
    }
    if (!loaded) {
        tell(error);
        return false;
    }
    server.set_replay(std::move(replay), options.replay_speed);
    return true;
}

// Serves until a signal, or until --duration has passed.
void serve(const vantrel::platform::Options& options, asio::io_context& io, vantrel::platform::Server& server) {
    asio::signal_set signals(io, SIGINT, SIGTERM);
    asio::steady_timer deadline(io);
    auto stop = [&](const char* reason) {
        server.stop(reason);
        signals.cancel();
        deadline.cancel();
    };
    signals.async_wait([&](const asio::error_code& ec, int) {
        if (!ec) stop("signal");
    });
    if (options.duration > 0) {
        deadline.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(options.duration)));
        deadline.async_wait([&](const asio::error_code& ec) {
            if (!ec) stop("duration");
        });
    }
    server.start();
    io.run();
}

int run(const vantrel::platform::Options& options) {
    std::vector<std::string> frames;
    if (!load_frames(options, frames)) return kBadSetup;
    vantrel::common::EventLog log;
    std::string log_error;
    if (!log.open(options.log, log_error)) {
        tell(log_error);
        return kBadSetup;
    }
    asio::io_context io;
    vantrel::platform::EventSink sink(std::cout, options.json, &log);
    const std::unique_ptr<StorePart> store = make_store_part(options, sink);
    if (!store) return kBadSetup;
    raise_file_limit(options, sink);
    vantrel::platform::Server server(io, options, sink, std::move(frames));
    store->attach(server);
    const std::unique_ptr<WebPart> web = make_web_part(options, store->store(), io, server, sink);
    if (!web) return kBadSetup;
    if (!load_replay(options, server)) return kBadSetup;
    std::string error;
    if (!server.open(error) || !web->open(sink, error)) {
        sink.emit({{"event", "error"}, {"message", error}});
        tell(error);
        return kRunFailed;
    }
    serve(options, io, server);
    web->stop();
    store->finish(sink);
    // Events that never reached the log are a failed run, told at its end.
    const std::string lost = log.failure();
    if (!lost.empty()) {
        tell(lost);
        return kRunFailed;
    }
    return 0;
}

// The acceptance run with the store and the web view it may keep and show.
int acceptance_command(int argc, char** argv) {
    vantrel::platform::acceptance::AcceptanceOptions options;
    const int parsed = vantrel::platform::acceptance::parse_acceptance_options(argc, argv, options);
    if (parsed >= 0) return parsed;
    vantrel::platform::EventSink sink(std::cout, options.json);
#ifdef VANTREL_PLATFORM_STORE
    vantrel::platform::Store store;
    if (!options.db.empty()) {
        std::string error;
        if (!store.open(options.db, vantrel::platform::StoreLimits{}, error)) {
            std::cerr << "hj212-platform acceptance: " << error << '\n';
            return vantrel::platform::acceptance::kBadInput;
        }
        sink.add_observer([&store](const vantrel::common::Event& e, const vantrel::common::FrameRecordPtr& frame) {
            store.observe(e, frame);
        });
    }
#else
    if (!options.db.empty()) {
        std::cerr << "hj212-platform: this build has no store (SQLite was not found when it was built)\n";
        return vantrel::platform::acceptance::kBadInput;
    }
#endif
#ifdef VANTREL_PLATFORM_WEB
    vantrel::platform::WebSettings web_settings;
    web_settings.address = options.web_address;
    web_settings.port = options.web_port;
    vantrel::platform::WebServer web(web_settings, options.db.empty() ? nullptr : &store,
                                     [](int, const std::string&) {});
    if (options.web_port >= 0) {
        sink.add_observer([&web](const vantrel::common::Event& e, const vantrel::common::FrameRecordPtr& frame) {
            web.observe(e, frame);
        });
        std::string error;
        if (!web.open(error)) {
            std::cerr << "hj212-platform acceptance: " << error << '\n';
            return vantrel::platform::acceptance::kRejected;
        }
        sink.emit({{"event", "web"}, {"address", options.web_address}, {"port", web.port()}, {"url", web.url()}});
    }
#else
    if (options.web_port >= 0) {
        std::cerr << "hj212-platform: this build has no web view (cpp-httplib was not found when it was built)\n";
        return vantrel::platform::acceptance::kBadInput;
    }
#endif
    const int rc = vantrel::platform::acceptance::run_acceptance(options, sink, std::cerr);
#ifdef VANTREL_PLATFORM_WEB
    web.stop();
#endif
#ifdef VANTREL_PLATFORM_STORE
    if (!options.db.empty()) store.close();
#endif
    return rc;
}

// The subcommand argv names, or the main run.
int dispatch(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "export") {
#ifdef VANTREL_PLATFORM_STORE
        try {
            return vantrel::platform::export_main(argc - 1, argv + 1);
        } catch (const std::exception& e) {
            std::cerr << "hj212-platform export: " << e.what() << '\n';
            return 1;
        }
#else
        std::cerr << "hj212-platform: this build has no store (SQLite was not found when it was built)\n";
        return 2;
#endif
    }
    if (argc > 1 && std::string(argv[1]) == "report") {
#ifdef VANTREL_PLATFORM_STORE
        try {
            return vantrel::platform::report_main(argc - 1, argv + 1);
        } catch (const std::exception& e) {
            std::cerr << "hj212-platform report: " << e.what() << '\n';
            return 1;
        }
#else
        std::cerr << "hj212-platform: this build has no store (SQLite was not found when it was built)\n";
        return 2;
#endif
    }
    if (argc > 1 && std::string(argv[1]) == "decode") {
        try {
            return vantrel::platform::decode_main(argc - 1, argv + 1);
        } catch (const std::exception& e) {
            std::cerr << "hj212-platform decode: " << e.what() << '\n';
            return 2;
        }
    }
    if (argc > 1 && std::string(argv[1]) == "acceptance") {
        try {
            return acceptance_command(argc - 1, argv + 1);
        } catch (const std::exception& e) {
            std::cerr << "hj212-platform acceptance: " << e.what() << '\n';
            return 1;
        }
    }
    vantrel::platform::Options options;
    const int parsed = vantrel::platform::parse_options(argc, argv, options);
    if (parsed >= 0) return parsed;
    if (!read_requests(options)) return 2;
    if (!options.stations.empty()) {
        // Checked whether or not the web view is on: a faulty file is said now.
        vantrel::platform::StationsFile stations;
        std::string error;
        if (!vantrel::platform::load_stations_file(options.stations, stations, error)) {
            std::cerr << "hj212-platform: " << error << '\n';
            return 2;
        }
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << "hj212-platform: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A reader of our output that goes away must not kill the simulator.
    std::signal(SIGPIPE, SIG_IGN);
    // While TZ is unset, glibc's mktime and localtime look at /etc/localtime
    // again on every call, under one lock of the C library: with the
    // stations on several threads, every frame's times queued on it. The
    // zone is the same; it is only read once.
    if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
    // Nor may one that stops reading hold it; a failed write fails the command.
    vantrel::common::QueuedStdout out;
    return out.finish("hj212-platform", dispatch(argc, argv));
}
