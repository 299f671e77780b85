#include "tools/hostrt/Session.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "standin/rtdb/InMemoryRtdb.h"
#include "tools/hostrt/DeliveredFrames.h"
#include "tools/hostrt/DriverGate.h"
#include "tools/hostrt/HostRuntime.h"
#include "tools/hostrt/InteractiveCommands.h"
#include "tools/hostrt/LuaScript.h"
#include "tools/hostrt/PluginLoader.h"
#include "tools/hostrt/Script.h"
#include "tools/hostrt/Simulator.h"
#include "tools/hostrt/StdinReader.h"
#include "tools/hostrt/StopTimer.h"
#include "tools/hostrt/StopWatchdog.h"
#include "tools/hostrt/TcpLink.h"

namespace vantrel::host {

namespace {

using Steady = std::chrono::steady_clock;

// Bounds every wait, so a far deadline never overflows a clock conversion.
constexpr auto kLongestWait = std::chrono::hours(1);
constexpr int kFirstConnectMs = 3000;
// How long a stop waits for the host thread before it stops the device from
// another thread, and how long it then waits for a driver call in progress.
constexpr std::chrono::milliseconds kStopGrace{1500};
constexpr std::chrono::milliseconds kDriverCallWait{300};
// The exit code of a run whose stop could not wait for the host thread.
constexpr int kExitAbandoned = 3;

// The value a SetKey names as its key, for the console to hide it wherever
// it turns up; withdrawn before the database goes, whatever ends the run.
class ValueSourceScope {
public:
    ValueSourceScope(Console& console, standin::InMemoryRtdb& db) : _console(console) {
        console.set_value_source([&db](const std::string& name) -> std::optional<std::string> {
            if (!db.Has(name)) return std::nullopt;
            const standin::Value v = db.Get(name);
            return v.type == DT_STRING ? v.s : v.type == DT_INT ? std::to_string(v.i) : std::to_string(v.d);
        });
    }
    ~ValueSourceScope() { _console.set_value_source(nullptr); }
    ValueSourceScope(const ValueSourceScope&) = delete;
    ValueSourceScope& operator=(const ValueSourceScope&) = delete;

private:
    Console& _console;
};

// What every step of a session works on.
struct SessionParts {
    const Project& project;
    const SessionOptions& options;
    standin::InMemoryRtdb& db;
    TcpLink& link;
    Console& console;
    Inbox& inbox;
    DeliveredFrames& delivered;
};

std::unique_ptr<PluginLoader> load_plugin(const SessionOptions& options, Console& console) {
    try {
        return std::make_unique<PluginLoader>(options.plugin);
    } catch (const PluginError& e) {
        console.error(e.what());
        return nullptr;
    }
}

// On its own thread, so the duration also ends a run whose host thread is
// blocked: connecting, starting the device or writing.
std::unique_ptr<StopTimer> start_duration_timer(const SessionOptions& options, Inbox& inbox, Steady::time_point start) {
    if (options.duration_seconds <= 0) return nullptr;
    return std::make_unique<StopTimer>(inbox, start + std::chrono::duration_cast<Steady::duration>(
                                                          std::chrono::duration<double>(options.duration_seconds)));
}

// Reports the link's events and the frames it delivers, then starts it.
void start_link(const SessionParts& s, DeliveredFrames& delivered) {
    Console& console = s.console;
    TcpLink& link = s.link;
    link.on_link([&console](bool up, const std::string& peer) { console.link(up, peer); });
    link.on_write([&console](const unsigned char* b, int n, bool ok) { console.link_write(b, n, ok); });
    link.on_read([&delivered](const char* b, int n) { delivered.feed(b, n); });
    // Any stop request (signal, duration, quit) cuts a blocked write short.
    s.inbox.on_stop([&link] { link.cut_short(); });
    link.start();
    // The runtime hands over a link it has opened; a platform that is not
    // there yet is retried in the background while the device runs.
    if (!link.wait_connected(kFirstConnectMs) && !s.inbox.stop_reason())
        console.error("platform " + s.project.host + ":" + std::to_string(s.project.port) +
                      " not reachable yet; retrying");
}

// The project's Lua script, compiled (nullptr when it has none); false when
// it does not compile, which stops the host before the device starts, like a
// faulty project file.
bool load_lua(const SessionParts& s, HostRuntime& runtime, DriverGate& gate, std::unique_ptr<LuaScript>& lua) {
    if (s.project.lua_script.empty()) return true;
    Console& console = s.console;
    Inbox& inbox = s.inbox;
    ScriptPorts ports;
    ports.command = [&runtime, &gate](const std::string& text) {
        return gate.run([&] { return runtime.command(text); }, -1);
    };
    ports.db = &s.db;
    ports.print = [&console](const std::string& text) { console.script(text); };
    ports.error = [&console](const std::string& text) { console.error("script: " + text); };
    ports.stopping = [&inbox] { return inbox.stopping(); };
    lua = std::make_unique<LuaScript>(s.project.lua_script, ports);
    lua->set_script_path(s.project.script_path);
    return lua->load();
}

// The lines typed or piped so far. Piped lines run exactly as typed ones: a
// device command waits for the link as a person would before typing it, and
// the end of input stops the host only after the lines before it ran (a stop
// would cut their writes short).
void run_typed_lines(const SessionParts& s, HostRuntime& runtime, DriverGate& gate) {
    bool quit = false;
    while (!quit && !s.inbox.stop_reason()) {
        auto line = s.inbox.pop_line();
        if (!line) break;
        if (is_device_command_line(*line) && !s.link.wait_connected(0)) s.link.wait_connected(kFirstConnectMs);
        quit = gate.run([&] { return handle_line(*line, s.project, s.db, runtime, s.console) == LineOutcome::Quit; },
                        false);
    }
    if (quit) s.inbox.request_stop("quit");
    if (s.inbox.input_done()) s.inbox.request_stop("eof");
}

// The started device: the startup commands and the script's main chunk,
// then typed lines, collection cycles and timers until a stop. 2 when the
// main chunk failed, else 0.
int drive_device(const SessionParts& s, HostRuntime& runtime, DriverGate& gate, LuaScript* lua,
                 Steady::time_point start) {
    int exit_code = 0;
    Console& console = s.console;
    Simulator simulator(s.project.variables, s.options.seed);
    Script script(s.project.startup, s.project.timers, start);
    std::unique_ptr<StdinReader> stdin_reader;
    if (s.options.interactive)
        stdin_reader = std::make_unique<StdinReader>(s.inbox, [&console](const std::string& m) { console.error(m); });

    const auto run_commands = [&](const std::vector<std::string>& commands) {
        for (const std::string& command : commands) gate.run([&] { return runtime.command(command); }, -1);
    };
    run_commands(script.startup());
    // A main chunk abandoned because the host is stopping is no script fault.
    if (lua && !lua->start(start) && !s.inbox.stopping()) {
        s.inbox.request_stop("script");
        exit_code = 2;
    }
    const auto period = std::chrono::milliseconds(s.project.collect_ms);
    auto next_collect = start;
    for (;;) {
        run_typed_lines(s, runtime, gate);
        if (s.inbox.stop_reason()) break;
        auto now = Steady::now();
        if (now >= next_collect) {
            simulator.step(s.db, std::chrono::system_clock::now(), s.options.simulate);
            gate.run([&] { return runtime.collect(); }, -1);
            next_collect += period;
            if (next_collect <= now) next_collect = now + period;
        }
        run_commands(script.due(now));
        if (lua) lua->run_due(now);
        console.tick();
        const auto lua_due = lua ? lua->next_due() : Steady::time_point::max();
        const auto wake = std::min({next_collect, script.next_due(), lua_due, Steady::now() + kLongestWait});
        s.inbox.wait_until(wake);
    }
    // Lines still queued at the stop are dropped with the reader.
    return exit_code;
}

// The stop the host thread did not come back for: a script inside one C
// call past the stop, which no hook interrupts. The device is stopped from
// here in the runtime's order (CleanupDevice, DestroyDeviceCtrl) unless the
// host thread did it already, and the process ends; the abandoned thread
// reaches the driver object no more (the gate is closed).
void take_over(const SessionParts& s, HostRuntime& runtime, DriverGate& gate, const LuaScript* lua) {
    const DriverGate::Closing closing = gate.close([&runtime] { runtime.stop(); }, kDriverCallWait);
    if (closing == DriverGate::Closing::Already) return;
    const std::string grace = std::to_string(kStopGrace.count()) + " ms";
    const bool in_script = lua && lua->in_call();
    std::string held =
        in_script ? "script: " + lua->script_name() + ": call abandoned: still running " + grace + " after the stop"
                  : "the host thread did not come back within " + grace + " of the stop";
    if (closing == DriverGate::Closing::Now)
        held += std::string(in_script ? " (inside one call of Lua's libraries)" : "") +
                "; the device was stopped without it";
    else
        held += " (inside a driver call, not back " + std::to_string(kDriverCallWait.count()) +
                " ms later either); the device was not cleaned up";
    s.console.error(held);
    const DeliveredCounts counts = s.delivered.counts();
    s.console.delivered_counts(counts.scan, counts.undelivered);
    s.console.stop(s.inbox.stop_reason().value_or("stop"));
    std::_Exit(kExitAbandoned);
}

// While it lives a stop request arms the watchdog besides cutting a blocked
// write short; afterwards the request only cuts writes short again.
class ArmOnStop {
public:
    ArmOnStop(const SessionParts& s, StopWatchdog& watchdog) : _s(s) {
        TcpLink& link = s.link;
        s.inbox.on_stop([&link, &watchdog] {
            link.cut_short();
            watchdog.arm();
        });
    }
    ~ArmOnStop() {
        TcpLink& link = _s.link;
        _s.inbox.on_stop([&link] { link.cut_short(); });
    }
    ArmOnStop(const ArmOnStop&) = delete;
    ArmOnStop& operator=(const ArmOnStop&) = delete;

private:
    const SessionParts& _s;
};

// The driver object's life: created, the script loaded, started, driven,
// stopped.
int run_device(const SessionParts& s, const PluginLoader& plugin, Steady::time_point start) {
    HostRuntime runtime(s.project, plugin, s.db, s.link, s.console);
    // The host's cut of the delivered bytes keeps the driver's key.
    runtime.on_key([&s](const std::string& key) { s.delivered.set_key(key); });
    runtime.on_take([&s] { s.delivered.frame_taken(); });
    DriverGate gate;
    std::unique_ptr<LuaScript> lua;
    if (!load_lua(s, runtime, gate, lua)) {
        s.inbox.request_stop("script");
        return 2;
    }
    const LuaScript* script = lua.get();
    StopWatchdog watchdog(kStopGrace, [&s, &runtime, &gate, script] { take_over(s, runtime, gate, script); });
    const ArmOnStop arm(s, watchdog);
    int exit_code = 0;
    if (gate.run([&runtime] { return runtime.start(); }, false)) {
        exit_code = drive_device(s, runtime, gate, lua.get(), start);
    } else {
        s.inbox.request_stop("refused");
        exit_code = 1;
    }
    gate.close([&runtime] { runtime.stop(); }, kLongestWait);
    return exit_code;
}

}  // namespace

int run_session(const Project& project, const SessionOptions& options, Console& console, Inbox& inbox) {
    const std::unique_ptr<PluginLoader> plugin = load_plugin(options, console);
    if (!plugin) return 1;

    standin::InMemoryRtdb db;
    populate_database(project, db);
    db.OnWrite([&console](const std::string& key, const standin::Value& v) { console.write(key, v); });
    const ValueSourceScope values(console, db);

    const auto start = Steady::now();
    const std::unique_ptr<StopTimer> duration_timer = start_duration_timer(options, inbox, start);

    TcpLink link(project.host, project.port);
    DeliveredFrames delivered(console, options.decode);
    const SessionParts parts{project, options, db, link, console, inbox, delivered};
    start_link(parts, delivered);

    const int exit_code = run_device(parts, *plugin, start);
    inbox.on_stop(nullptr);
    link.stop();
    db.OnWrite(nullptr);
    const DeliveredCounts counts = delivered.counts();
    console.delivered_counts(counts.scan, counts.undelivered);
    console.stop(inbox.stop_reason().value_or("stop"));
    return exit_code;
}

}  // namespace vantrel::host
