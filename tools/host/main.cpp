// vantrel-host: the stand-in host runtime for a driver plug-in. Command line
// and output are described in tools/host/README.md.
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/common/FiniteNumber.h"
#include "tools/host/Console.h"
#include "tools/host/Inbox.h"
#include "tools/host/ProjectCheck.h"
#include "tools/host/ProjectFile.h"
#include "tools/host/Session.h"
#include "tools/host/SignalWatcher.h"
#include "tools/host/StoredConfigWriter.h"

namespace {

// Two lower-case hex digits for each byte with nothing between them, and one newline at the end:
// the bytes 0x0a 0xff print as "0aff". The loop variable is unsigned, so a byte from 0x80 up is
// not sign-extended to more digits.
int dump_config(const hostrt::Project& project) {
    for (unsigned char b : hostrt::WriteStoredConfig(project.config)) std::printf("%02x", b);
    std::printf("\n");
    return 0;
}

}  // namespace

// Runs in a fixed order: parse, open the log, check the project, apply the command line's
// overrides, run the session. The exit code is 2 when the run is refused before a session starts,
// 1 when the session throws or log events were lost, and otherwise what RunSession returns.
int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the blocked set.
    hostrt::Inbox inbox;
    // Declared after the inbox it is built on, so it is destroyed before it.
    hostrt::SignalWatcher signals(inbox);

    CLI::App app{"Stand-in host runtime: loads a driver plug-in and runs a station project"};
    std::string projectPath;
    std::string plugin;
    std::string host;
    // Zero means "not given" here and for collectMs: the ranges checked below leave it out, so a
    // user cannot pass it.
    int port = 0;
    int collectMs = 0;
    double duration = 0.0;
    bool json = false;
    bool interactive = false;
    bool noSimulate = false;
    bool allWrites = false;
    bool dump = false;
    bool check = false;
    bool decode = false;
    std::string logPath;
    unsigned seed = 1;
    double foldVars = 0.0;
    app.add_option("-p,--project", projectPath, "project file (JSON)")->required();
    app.add_option("--plugin", plugin, "plug-in to load (overrides the project's \"plugin\")");
    app.add_option("--host", host, "platform address (overrides the project's link.host)");
    app.add_option("--port", port, "platform port (overrides the project's link.port)")->check(CLI::Range(1, 65535));
    app.add_option("--duration", duration, "stop after this many seconds (0: run until stopped)")
        ->check(toolfiles::FiniteRange(0.0, 31536000.0));
    app.add_option("--collect-ms", collectMs, "collection cycle in milliseconds")->check(CLI::Range(10, 3600000));
    app.add_option("--seed", seed, "seed of the random walks");
    app.add_flag("--json", json, "one JSON object per line on stdout");
    app.add_flag("--interactive", interactive, "read commands from stdin");
    app.add_flag("--no-simulate", noSimulate, "keep ramp and walk variables at their initial values");
    app.add_flag("--all-writes", allWrites, "report every variable write, not only changes");
    app.add_flag("--dump-config", dump, "print the stored configuration bytes as hex and exit");
    app.add_flag("--check", check,
                 "check the project and its Lua scripts (compile, commands, variables, timers, channel 0) and exit");
    app.add_flag("--decode", decode, "show every valid frame delivered to the driver, decoded");
    app.add_option("--log", logPath, "append the JSON events to this file as well");
    app.add_option("--fold-vars", foldVars,
                   "show variable changes as one summary line every SECONDS (readable output; 0: each change)")
        ->check(toolfiles::FiniteRange(0.0, 86400.0));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help as a ParseError too; exit() prints the text and gives 0 for it.
        // Every other parse error becomes 2, whatever number the library has for it.
        const int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    }

    hostrt::Console console(std::cout, std::cerr, json, allWrites);
    eventlog::EventLog log;
    std::string logError;
    if (!log.Open(logPath, logError)) {
        // The log is not attached to the console yet, so this message does not go to the file that
        // failed to open.
        console.Error(logError);
        return 2;
    }
    console.SetLog(&log);
    console.FoldVariables(foldVars);
    hostrt::Project project;
    bool loaded = false;
    // The checks run at every start; --check only stops after them.
    const std::vector<hostrt::Finding> findings = hostrt::CheckProjectFile(projectPath, project, loaded);
    bool errors = false;
    bool stops = false;
    for (const hostrt::Finding& f : findings) {
        errors = errors || f.error;
        stops = stops || f.stops;
    }
    // With --dump-config and a loaded project the findings stay unprinted, so that stdout holds
    // the hex alone. A project that did not load has no hex to print, and its findings are shown.
    if (!dump || !loaded) {
        for (const hostrt::Finding& f : findings) {
            const std::string& file = f.file.empty() ? projectPath : f.file;
            // What stops a run is an error of the run as well (stderr).
            if (f.stops && !check)
                console.Error(f.file.empty() ? f.message
                                             : "script: " + f.file + ":" + std::to_string(f.line) + ": " + f.message);
            else console.Check(f.error ? "error" : "warning", file, f.line, f.message, f.snippet);
        }
    }
    // Only errors fail the check. Three findings with one error among them end as "1 error, 2
    // warnings" and exit code 2; warnings alone give 0.
    if (check) {
        std::size_t errorCount = 0;
        for (const hostrt::Finding& f : findings) errorCount += f.error ? 1 : 0;
        const std::size_t warningCount = findings.size() - errorCount;
        const auto count = [](std::size_t n, const char* what) {
            return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
        };
        console.Check(errors ? "error" : "ok", projectPath, 0,
                      findings.empty() ? "no errors, no warnings"
                                       : count(errorCount, "error") + ", " + count(warningCount, "warning"));
        return errors ? 2 : 0;
    }
    // The findings were printed above in this case, even with --dump-config.
    if (!loaded) return 2;
    if (stops && !dump) {
        // A script that does not compile: no device starts, as after a run's own load of it.
        console.Stop("script");
        return 2;
    }
    // The command line wins over the project file, and only where a value was given. This comes
    // before the port test below, so --port can supply a port the project lacks.
    if (!host.empty()) project.host = host;
    if (port) project.port = port;
    if (collectMs) project.collectMs = collectMs;
    // Returns before the port and plug-in are asked for: a project without either can still be
    // dumped.
    if (dump) return dump_config(project);
    if (project.port == 0) {
        console.Error("no platform port: give link.port in the project or --port");
        return 2;
    }
    hostrt::SessionOptions options;
    options.plugin = plugin.empty() ? project.plugin : plugin;
    if (options.plugin.empty()) {
        console.Error("no plug-in: give \"plugin\" in the project or --plugin");
        return 2;
    }
    options.durationSeconds = duration;
    options.simulate = !noSimulate;
    options.seed = seed;
    options.interactive = interactive;
    options.decode = decode;
    // Stays 1 when RunSession throws, so a session ended by an exception never exits as a success.
    int rc = 1;
    try {
        rc = hostrt::RunSession(project, options, console, inbox);
    } catch (const std::exception& e) {
        console.Error(e.what());
    }
    // Events that never reached the log are a failed run, told at its end.
    const std::string lost = log.Failure();
    if (!lost.empty()) {
        // Detached first, or the message about the failed log would be sent to that same log.
        console.SetLog(nullptr);
        console.Error(lost);
        // A failure code the session gave is kept; only a success is turned into 1.
        if (rc == 0) rc = 1;
    }
    return rc;
}
