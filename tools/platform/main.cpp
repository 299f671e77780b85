// hj212-platform: the monitoring-platform simulator (see README.md).
#include <chrono>
#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include <asio.hpp>

#include "tools/common/RegularFile.h"
#include "tools/platform/dialogue/Decode.h"
#include "tools/platform/dialogue/Events.h"
#include "tools/platform/dialogue/Options.h"
#include "tools/platform/dialogue/ReplayFrames.h"
#include "tools/platform/dialogue/SendLines.h"
#include "tools/platform/net/FileLimit.h"
#include "tools/platform/net/Server.h"
#ifdef VANTREL_PLATFORM_STORE
#include "tools/platform/store/Store.h"
#include "tools/platform/store/StoreExport.h"
#include "tools/platform/store/StoreReplay.h"
#endif
#ifdef VANTREL_PLATFORM_WEB
#include "tools/platform/web/WebServer.h"
#endif

namespace {

// The request file's lines after the --request ones; empty lines and
// comments ("#") are skipped.
bool read_requests(platform::Options& options) {
    if (options.request_file.empty()) return true;
    std::vector<std::string> lines;
    std::string error;
    if (!platform::read_send_file(options.request_file, lines, error)) {
        std::cerr << "hj212-platform: " << error << '\n';
        return false;
    }
    for (const auto& line : lines)
        if (line.find_first_not_of(" \t\r") != std::string::npos && line[line.find_first_not_of(" \t")] != '#')
            options.requests.push_back(line);
    return true;
}

int run(const platform::Options& options) {
    std::vector<std::string> lines = options.send;
    if (!options.send_file.empty()) {
        std::string error;
        if (!platform::read_send_file(options.send_file, lines, error)) {
            std::cerr << "hj212-platform: " << error << '\n';
            return 2;
        }
    }
    std::vector<std::string> frames;
    for (const auto& line : lines) {
        std::string bytes;
        if (platform::bytes_for_line(line, options.faults, bytes)) frames.push_back(std::move(bytes));
    }

    eventlog::EventLog log;
    std::string log_error;
    if (!log.open(options.log, log_error)) {
        std::cerr << "hj212-platform: " << log_error << '\n';
        return 2;
    }
    asio::io_context io;
    platform::EventSink sink(std::cout, options.json, &log);
#ifdef VANTREL_PLATFORM_STORE
    platform::Store store;
    if (!options.db.empty()) {
        std::string error;
        if (!store.open(options.db, platform::StoreLimits{options.keep_days, options.max_rows, options.db_max_mib},
                        error)) {
            std::cerr << "hj212-platform: " << error << '\n';
            return 2;
        }
        sink.add_observer([&store](const platform::Event& e) { store.observe(e); });
        // A write that fails is told at once: console, JSON, the page.
        store.on_health([&sink](bool ok, const std::string& message) {
            sink.emit({{"event", ok ? "warning" : "error"}, {"source", "store"}, {"message", message}});
        });
    }
#else
    if (!options.db.empty()) {
        std::cerr << "hj212-platform: this build has no store (SQLite was not found when it was built)\n";
        return 2;
    }
#endif
    // A descriptor per station and per web connection, and some to spare.
    const platform::FileLimit files = platform::raise_open_file_limit(
        static_cast<unsigned long long>(options.max_stations) + (options.web_port >= 0 ? 1100 : 0) + 64);
    const std::string files_message = platform::file_limit_message(files);
    if (!files_message.empty()) sink.emit({{"event", "warning"}, {"message", files_message}});
    platform::Server server(io, options, sink, std::move(frames));
#ifdef VANTREL_PLATFORM_STORE
    if (!options.db.empty())
        server.set_store_gate([&store](std::function<void(bool)> done) { store.when_stored(std::move(done)); });
#endif
#ifdef VANTREL_PLATFORM_WEB
    platform::WebSettings web_settings;
    web_settings.address = options.web_address;
    web_settings.port = options.web_port;
    platform::WebServer web(web_settings, options.db.empty() ? nullptr : &store,
                            [&io, &server](int station, const std::string& line) {
                                asio::post(io, [&server, station, line] { server.request_to(station, line); });
                            });
    web.set_sender([&io, &server](int station, const std::string& bytes) {
        asio::post(io, [&server, station, bytes] { server.send_to(station, bytes); });
    });
    if (!options.limits.empty()) {
        std::string text, error;
        platform::Limits limits;
        if (!toolfiles::read_regular_file(options.limits, 1u << 20, text, error) ||
            !platform::parse_limits(text, limits, error)) {
            std::cerr << "hj212-platform: " << (error.empty() ? options.limits + ": cannot be read" : error) << '\n';
            return 2;
        }
        web.set_limits(std::move(limits));
    }
    if (options.web_port >= 0) sink.add_observer([&web](const platform::Event& e) { web.observe(e); });
#else
    if (options.web_port >= 0) {
        std::cerr << "hj212-platform: this build has no web view (cpp-httplib was not found when it was built)\n";
        return 2;
    }
#endif
    std::string error;
    if (!options.replay.empty()) {
        std::vector<platform::ReplayFrame> replay;
        bool loaded = false;
        if (platform::looks_like_sqlite(options.replay)) {
#ifdef VANTREL_PLATFORM_STORE
            loaded = platform::load_stored_run(options.replay, replay, error);
#else
            error = "this build cannot read a stored run (SQLite was not found when it was built)";
#endif
        } else {
            loaded = platform::load_capture(options.replay, replay, error);
        }
        if (!loaded) {
            std::cerr << "hj212-platform: " << error << '\n';
            return 2;
        }
        server.set_replay(std::move(replay), options.replay_speed);
    }
    if (!server.open(error)) {
        sink.emit({{"event", "error"}, {"message", error}});
        std::cerr << "hj212-platform: " << error << '\n';
        return 1;
    }
#ifdef VANTREL_PLATFORM_WEB
    if (options.web_port >= 0) {
        if (!web.open(error)) {
            sink.emit({{"event", "error"}, {"message", error}});
            std::cerr << "hj212-platform: " << error << '\n';
            return 1;
        }
        sink.emit({{"event", "web"}, {"address", options.web_address}, {"port", web.port()}, {"url", web.url()}});
    }
#endif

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
#ifdef VANTREL_PLATFORM_WEB
    web.stop();
#endif
#ifdef VANTREL_PLATFORM_STORE
    if (!options.db.empty()) {
        store.close();
        const platform::Store::Stats stats = store.stats();
        sink.emit({{"event", "stored"},
                   {"file", options.db},
                   {"frames", stats.frames},
                   {"items", stats.items},
                   {"exchanges", stats.exchanges},
                   {"dropped", stats.dropped},
                   {"failed", stats.failed}});
    }
#endif
    // Events that never reached the log are a failed run, told at its end.
    const std::string lost = log.failure();
    if (!lost.empty()) {
        std::cerr << "hj212-platform: " << lost << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader of our output that goes away must not kill the simulator.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string(argv[1]) == "export") {
#ifdef VANTREL_PLATFORM_STORE
        try {
            return platform::export_main(argc - 1, argv + 1);
        } catch (const std::exception& e) {
            std::cerr << "hj212-platform export: " << e.what() << '\n';
            return 1;
        }
#else
        std::cerr << "hj212-platform: this build has no store (SQLite was not found when it was built)\n";
        return 2;
#endif
    }
    if (argc > 1 && std::string(argv[1]) == "decode") {
        try {
            return platform::decode_main(argc - 1, argv + 1);
        } catch (const std::exception& e) {
            std::cerr << "hj212-platform decode: " << e.what() << '\n';
            return 2;
        }
    }
    platform::Options options;
    const int parsed = platform::parse_options(argc, argv, options);
    if (parsed >= 0) return parsed;
    if (!read_requests(options)) return 2;
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << "hj212-platform: " << e.what() << '\n';
        return 1;
    }
}
