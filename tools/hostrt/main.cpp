// vantrel-host: the stand-in host runtime for a driver plug-in. Command line
// and output are described in tools/hostrt/README.md.
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/common/CommandLine.h"
#include "tools/common/FiniteNumber.h"
#include "tools/common/OutputQueue.h"
#include "tools/hostrt/Console.h"
#include "tools/hostrt/Inbox.h"
#include "tools/hostrt/ProjectCheck.h"
#include "tools/hostrt/ProjectFile.h"
#include "tools/hostrt/SecretMask.h"
#include "tools/hostrt/Session.h"
#include "tools/hostrt/SignalWatcher.h"
#include "tools/hostrt/StoredConfigWriter.h"

namespace {

// Two lowercase hex digits per byte without separators, all on one line: the bytes 02 00 come out
// as 0200.
int dump_config(const vantrel::host::Project& project) {
    for (unsigned char b : vantrel::host::write_stored_config(project.config)) std::printf("%02x", b);
    std::printf("\n");
    return 0;
}

// Goes from the command line through the project check to the session, and returns the process
// exit code. 2 means the log, the project or a required setting was unusable; 1 means the session
// threw or log events were lost; otherwise the code comes from the parser, the check, the dump or
// the session itself.
int run(int argc, char** argv, vantrel::host::Inbox& inbox) {
    CLI::App app{"Stand-in host runtime: loads a driver plug-in and runs a station project"};
    std::string project_path;
    std::string plugin;
    std::string host;
    int port = 0;
    int collect_ms = 0;
    double duration = 0.0;
    bool json = false;
    bool interactive = false;
    bool no_simulate = false;
    bool all_writes = false;
    bool dump = false;
    bool check = false;
    bool decode = false;
    std::string log_path;
    unsigned seed = 1;
    double fold_vars = 0.0;
    app.add_option("-p,--project", project_path, "project file (JSON)")->required();
    app.add_option("--plugin", plugin, "plug-in to load (overrides the project's \"plugin\")");
    app.add_option("--host", host, "platform address (overrides the project's link.host)");
    // The range excludes 0, so a port that is still 0 after parsing means the option was not
    // given.
    app.add_option("--port", port, "platform port (overrides the project's link.port)")->check(CLI::Range(1, 65535));
    app.add_option("--duration", duration, "stop after this many seconds (0: run until stopped)")
        ->check(vantrel::common::finite_range(0.0, 31536000.0));
    app.add_option("--collect-ms", collect_ms, "collection cycle in milliseconds")->check(CLI::Range(10, 3600000));
    app.add_option("--seed", seed, "seed of the random walks");
    app.add_flag("--json", json, "one JSON object per line on stdout");
    app.add_flag("--interactive", interactive, "read commands from stdin");
    app.add_flag("--no-simulate", no_simulate, "keep ramp and walk variables at their initial values");
    app.add_flag("--all-writes", all_writes, "report every variable write, not only changes");
    app.add_flag("--dump-config", dump, "print the stored configuration bytes as hex and exit");
    app.add_flag("--check", check,
                 "check the project and its Lua scripts (compile, commands, variables, timers, channel 0) and exit");
    app.add_flag("--decode", decode, "show every valid frame delivered to the driver, decoded");
    app.add_option("--log", log_path, "append the JSON events to this file as well");
    app.add_option("--fold-vars", fold_vars,
                   "show variable changes as one summary line every SECONDS (readable output; 0: each change)")
        ->check(vantrel::common::finite_range(0.0, 86400.0));
    // A result of 0 or more is an exit code to return at once; a negative one means that the run
    // goes on.
    if (const int done = vantrel::common::parse_command_line(app, argc, argv); done >= 0) return done;

    vantrel::host::Console console(std::cout, std::cerr, json, all_writes);
    vantrel::common::EventLog log;
    std::string log_error;
    if (!log.open(log_path, log_error)) {
        console.error(log_error);
        return 2;
    }
    // Attached before the project is read, so the console already has its log when the first
    // finding is reported.
    console.set_log(&log);
    console.fold_variables(fold_vars);
    vantrel::host::Project project;
    bool loaded = false;
    // The checks run at every start; --check only stops after them.
    const std::vector<vantrel::host::Finding> findings =
        vantrel::host::check_project_file(project_path, project, loaded);
    // Before the first finding: a check quotes command texts, SetKey's too.
    if (loaded) console.use_secrets(vantrel::host::secret_mask_of(project));
    // Two separate verdicts: `errors` decides the result of --check, while `stops` keeps a normal
    // run from starting. A finding that is an error but does not stop is reported, and the run
    // still goes ahead.
    bool errors = false;
    bool stops = false;
    for (const vantrel::host::Finding& f : findings) {
        errors = errors || f.error;
        stops = stops || f.stops;
    }
    // A dump of a loaded project leaves the findings out, so that they do not mix with the hex. If
    // loading failed there is nothing to dump, and the findings are shown to say why.
    if (!dump || !loaded) {
        for (const vantrel::host::Finding& f : findings) {
            // A finding without a file of its own concerns the project file, so it is shown under
            // that path.
            const std::string& file = f.file.empty() ? project_path : f.file;
            // What stops a run is an error of the run as well (stderr).
            if (f.stops && !check)
                console.error(f.file.empty() ? f.message
                                             : "script: " + f.file + ":" + std::to_string(f.line) + ": " + f.message);
            else console.check(f.error ? "error" : "warning", file, f.line, f.message, f.snippet);
        }
    }
    if (check) {
        std::size_t error_count = 0;
        // The summary counts each finding as either an error or a warning: three findings with one
        // error give "1 error, 2 warnings".
        for (const vantrel::host::Finding& f : findings) error_count += f.error ? 1 : 0;
        const std::size_t warning_count = findings.size() - error_count;
        const auto count = [](std::size_t n, const char* what) {
            return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
        };
        console.check(errors ? "error" : "ok", project_path, 0,
                      findings.empty() ? "no errors, no warnings"
                                       : count(error_count, "error") + ", " + count(warning_count, "warning"));
        // Warnings alone still count as a pass and return 0.
        return errors ? 2 : 0;
    }
    if (!loaded) return 2;
    // A dump goes on despite a stopping finding, because it needs only the configuration from the
    // loaded project and runs no script.
    if (stops && !dump) {
        // A script that does not compile: no device starts, as after a run's own load of it.
        console.stop("script");
        return 2;
    }
    // Command-line values replace the project's only when given. For the port and the collection
    // cycle 0 stands for "not given", which works because their accepted ranges start at 1 and 10.
    if (!host.empty()) project.host = host;
    if (port) project.port = port;
    if (collect_ms) project.collect_ms = collect_ms;
    if (dump) return dump_config(project);
    // Checked only after the override and the dump: --port can supply what the project lacks, and
    // a dump needs neither a port nor a plug-in.
    if (project.port == 0) {
        console.error("no platform port: give link.port in the project or --port");
        return 2;
    }
    vantrel::host::SessionOptions options;
    options.plugin = plugin.empty() ? project.plugin : plugin;
    if (options.plugin.empty()) {
        console.error("no plug-in: give \"plugin\" in the project or --plugin");
        return 2;
    }
    options.duration_seconds = duration;
    options.simulate = !no_simulate;
    options.seed = seed;
    options.interactive = interactive;
    options.decode = decode;
    // Stays 1 if run_session throws, so a session ended by an exception is never reported as a
    // success.
    int rc = 1;
    try {
        rc = vantrel::host::run_session(project, options, console, inbox);
    } catch (const std::exception& e) {
        console.error(e.what());
    }
    // Events that never reached the log are a failed run, told at its end.
    const std::string lost = log.failure();
    // The log is detached before the error is printed, so the message about the failed log is not
    // sent to that same log. A non-zero code from the session is kept; only a success is turned
    // into 1.
    if (!lost.empty()) {
        console.set_log(nullptr);
        console.error(lost);
        if (rc == 0) rc = 1;
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the blocked set.
    vantrel::host::Inbox inbox;
    // Declared after the inbox it is given, so it is destroyed first and the inbox outlives it.
    vantrel::host::SignalWatcher signals(inbox);
    // A reader that stops reading must not hold the host, nor its stop.
    vantrel::common::QueuedStdout out;
    // run() has returned before finish() is entered, so all the output of the run is queued by
    // then; finish() receives the run's exit code and its result becomes that of the process.
    return out.finish("vantrel-host", run(argc, argv, inbox));
}
