#include "tools/host/Session.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "standin/rtdb/InMemoryRtdb.h"
#include "tools/host/DeliveredFrames.h"
#include "tools/host/HostRuntime.h"
#include "tools/host/InteractiveCommands.h"
#include "tools/host/LuaScript.h"
#include "tools/host/PluginLoader.h"
#include "tools/host/Script.h"
#include "tools/host/Simulator.h"
#include "tools/host/StdinReader.h"
#include "tools/host/StopTimer.h"
#include "tools/host/TcpLink.h"

namespace hostrt {

namespace {

using Steady = std::chrono::steady_clock;

// Bounds every wait, so a far deadline never overflows a clock conversion.
constexpr auto kLongestWait = std::chrono::hours(1);
constexpr int kFirstConnectMs = 3000;

}  // namespace

int run_session(const Project& project, const SessionOptions& options, Console& console, Inbox& inbox) {
    std::unique_ptr<PluginLoader> plugin;
    try {
        plugin = std::make_unique<PluginLoader>(options.plugin);
    } catch (const PluginError& e) {
        console.error(e.what());
        return 1;
    }

    testhost::InMemoryRtdb db;
    populate_database(project, db);
    db.OnWrite([&console](const std::string& key, const testhost::Value& v) { console.write(key, v); });

    const auto start = Steady::now();
    // On its own thread, so the duration also ends a run whose host thread
    // is blocked: connecting, starting the device or writing.
    std::unique_ptr<StopTimer> duration_timer;
    if (options.duration_seconds > 0)
        duration_timer =
            std::make_unique<StopTimer>(inbox, start + std::chrono::duration_cast<Steady::duration>(
                                                           std::chrono::duration<double>(options.duration_seconds)));

    TcpLink link(project.host, project.port);
    link.on_link([&console](bool up, const std::string& peer) { console.link(up, peer); });
    link.on_write([&console](const unsigned char* b, int n, bool ok) { console.link_write(b, n, ok); });
    DeliveredFrames delivered(console, options.decode);
    link.on_read([&delivered](const char* b, int n) { delivered.feed(b, n); });
    // Any stop request (signal, duration, quit) cuts a blocked write short.
    inbox.on_stop([&link] { link.cut_short(); });
    link.start();
    // The runtime hands over a link it has opened; a platform that is not
    // there yet is retried in the background while the device runs.
    if (!link.wait_connected(kFirstConnectMs) && !inbox.stop_reason())
        console.error("platform " + project.host + ":" + std::to_string(project.port) + " not reachable yet; retrying");

    int exit_code = 0;
    {
        HostRuntime runtime(project, *plugin, db, link, console);
        // A script that does not compile stops the host before the device
        // starts, like a faulty project file.
        std::unique_ptr<LuaScript> lua;
        if (!project.lua_script.empty()) {
            ScriptPorts ports;
            ports.command = [&runtime](const std::string& text) { return runtime.command(text); };
            ports.db = &db;
            ports.print = [&console](const std::string& text) { console.script(text); };
            ports.error = [&console](const std::string& text) { console.error("script: " + text); };
            ports.stopping = [&inbox] { return inbox.stopping(); };
            lua = std::make_unique<LuaScript>(project.lua_script, ports);
            lua->set_script_path(project.script_path);
            if (!lua->load()) {
                inbox.request_stop("script");
                exit_code = 2;
            }
        }
        if (exit_code == 0 && runtime.start()) {
            Simulator simulator(project.variables, options.seed);
            Script script(project.startup, project.timers, start);
            std::unique_ptr<StdinReader> stdin_reader;
            if (options.interactive)
                stdin_reader =
                    std::make_unique<StdinReader>(inbox, [&console](const std::string& m) { console.error(m); });

            for (const std::string& command : script.startup()) runtime.command(command);
            // A main chunk abandoned because the host is stopping is no
            // script fault.
            if (lua && !lua->start(start) && !inbox.stopping()) {
                inbox.request_stop("script");
                exit_code = 2;
            }
            const auto period = std::chrono::milliseconds(project.collect_ms);
            auto next_collect = start;
            for (;;) {
                // Typed lines first. Piped lines run exactly as typed ones:
                // a device command waits for the link as a person would
                // before typing it, and the end of input stops the host
                // only after the lines before it ran (a stop would cut
                // their writes short).
                bool quit = false;
                while (!quit && !inbox.stop_reason()) {
                    auto line = inbox.pop_line();
                    if (!line) break;
                    if (is_device_command_line(*line) && !link.wait_connected(0)) link.wait_connected(kFirstConnectMs);
                    quit = handle_line(*line, project, db, runtime, console) == LineOutcome::Quit;
                }
                if (quit) inbox.request_stop("quit");
                if (inbox.input_done()) inbox.request_stop("eof");
                if (inbox.stop_reason()) break;
                auto now = Steady::now();
                if (now >= next_collect) {
                    simulator.step(db, std::chrono::system_clock::now(), options.simulate);
                    runtime.collect();
                    next_collect += period;
                    if (next_collect <= now) next_collect = now + period;
                }
                for (const std::string& command : script.due(now)) runtime.command(command);
                if (lua) lua->run_due(now);
                console.tick();
                const auto lua_due = lua ? lua->next_due() : Steady::time_point::max();
                const auto wake = std::min({next_collect, script.next_due(), lua_due, Steady::now() + kLongestWait});
                inbox.wait_until(wake);
            }
            // Lines still queued at the stop are dropped with the reader.
        } else if (exit_code == 0) {
            inbox.request_stop("refused");
            exit_code = 1;
        }
        runtime.stop();
    }
    inbox.on_stop(nullptr);
    link.stop();
    db.OnWrite(nullptr);
    console.stop(inbox.stop_reason().value_or("stop"));
    return exit_code;
}

}  // namespace hostrt
