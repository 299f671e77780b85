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

int RunSession(const Project& project, const SessionOptions& options, Console& console, Inbox& inbox) {
    std::unique_ptr<PluginLoader> plugin;
    try {
        plugin = std::make_unique<PluginLoader>(options.plugin);
    } catch (const PluginError& e) {
        console.Error(e.what());
        return 1;
    }

    testhost::InMemoryRtdb db;
    PopulateDatabase(project, db);
    db.OnWrite([&console](const std::string& key, const testhost::Value& v) { console.Write(key, v); });

    const auto start = Steady::now();
    // On its own thread, so the duration also ends a run whose host thread
    // is blocked: connecting, starting the device or writing.
    std::unique_ptr<StopTimer> durationTimer;
    if (options.durationSeconds > 0)
        durationTimer =
            std::make_unique<StopTimer>(inbox, start + std::chrono::duration_cast<Steady::duration>(
                                                           std::chrono::duration<double>(options.durationSeconds)));

    TcpLink link(project.host, project.port);
    link.OnLink([&console](bool up, const std::string& peer) { console.Link(up, peer); });
    link.OnWrite([&console](const unsigned char* b, int n, bool ok) { console.LinkWrite(b, n, ok); });
    DeliveredFrames delivered(console, options.decode);
    link.OnRead([&delivered](const char* b, int n) { delivered.Feed(b, n); });
    // Any stop request (signal, duration, quit) cuts a blocked write short.
    inbox.OnStop([&link] { link.CutShort(); });
    link.Start();
    // The runtime hands over a link it has opened; a platform that is not
    // there yet is retried in the background while the device runs.
    if (!link.WaitConnected(kFirstConnectMs) && !inbox.StopReason())
        console.Error("platform " + project.host + ":" + std::to_string(project.port) + " not reachable yet; retrying");

    int exitCode = 0;
    {
        HostRuntime runtime(project, *plugin, db, link, console);
        // A script that does not compile stops the host before the device
        // starts, like a faulty project file.
        std::unique_ptr<LuaScript> lua;
        if (!project.luaScript.empty()) {
            ScriptPorts ports;
            ports.command = [&runtime](const std::string& text) { return runtime.Command(text); };
            ports.db = &db;
            ports.print = [&console](const std::string& text) { console.Script(text); };
            ports.error = [&console](const std::string& text) { console.Error("script: " + text); };
            ports.stopping = [&inbox] { return inbox.Stopping(); };
            lua = std::make_unique<LuaScript>(project.luaScript, ports);
            lua->SetScriptPath(project.scriptPath);
            if (!lua->Load()) {
                inbox.RequestStop("script");
                exitCode = 2;
            }
        }
        if (exitCode == 0 && runtime.Start()) {
            Simulator simulator(project.variables, options.seed);
            Script script(project.startup, project.timers, start);
            std::unique_ptr<StdinReader> stdinReader;
            if (options.interactive)
                stdinReader =
                    std::make_unique<StdinReader>(inbox, [&console](const std::string& m) { console.Error(m); });

            for (const std::string& command : script.Startup()) runtime.Command(command);
            // A main chunk abandoned because the host is stopping is no
            // script fault.
            if (lua && !lua->Start(start) && !inbox.Stopping()) {
                inbox.RequestStop("script");
                exitCode = 2;
            }
            const auto period = std::chrono::milliseconds(project.collectMs);
            auto nextCollect = start;
            for (;;) {
                // Typed lines first. Piped lines run exactly as typed ones:
                // a device command waits for the link as a person would
                // before typing it, and the end of input stops the host
                // only after the lines before it ran (a stop would cut
                // their writes short).
                bool quit = false;
                while (!quit && !inbox.StopReason()) {
                    auto line = inbox.PopLine();
                    if (!line) break;
                    if (IsDeviceCommandLine(*line) && !link.WaitConnected(0)) link.WaitConnected(kFirstConnectMs);
                    quit = HandleLine(*line, project, db, runtime, console) == LineOutcome::Quit;
                }
                if (quit) inbox.RequestStop("quit");
                if (inbox.InputDone()) inbox.RequestStop("eof");
                if (inbox.StopReason()) break;
                auto now = Steady::now();
                if (now >= nextCollect) {
                    simulator.Step(db, std::chrono::system_clock::now(), options.simulate);
                    runtime.Collect();
                    nextCollect += period;
                    if (nextCollect <= now) nextCollect = now + period;
                }
                for (const std::string& command : script.Due(now)) runtime.Command(command);
                if (lua) lua->RunDue(now);
                console.Tick();
                const auto luaDue = lua ? lua->NextDue() : Steady::time_point::max();
                const auto wake = std::min({nextCollect, script.NextDue(), luaDue, Steady::now() + kLongestWait});
                inbox.WaitUntil(wake);
            }
            // Lines still queued at the stop are dropped with the reader.
        } else if (exitCode == 0) {
            inbox.RequestStop("refused");
            exitCode = 1;
        }
        runtime.Stop();
    }
    inbox.OnStop(nullptr);
    link.Stop();
    db.OnWrite(nullptr);
    console.Stop(inbox.StopReason().value_or("stop"));
    return exitCode;
}

}  // namespace hostrt
