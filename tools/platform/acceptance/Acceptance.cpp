/*
 * Reads the options of the command and carries one run from its profile to its report: load the
 * profile, open the runner, run it, judge what was recorded, write the reports and, if wanted,
 * print the PDF. Each step needs the one before, and a failure up to the writing of the reports
 * ends the command with its own exit code. The report header holds only pointers to the profile
 * and the run, so both stay in run_acceptance until the reports are written.
 */
#include "tools/platform/acceptance/Acceptance.h"

#include <CLI/CLI.hpp>

#include "tools/common/CommandLine.h"
#include "tools/common/FiniteNumber.h"
#include "tools/platform/acceptance/Items.h"
#include "tools/platform/acceptance/Profile.h"
#include "tools/platform/acceptance/Report.h"
#include "tools/platform/acceptance/Runner.h"

namespace vantrel::platform::acceptance {

int parse_acceptance_options(int argc, char** argv, AcceptanceOptions& o) {
    CLI::App app{"Acceptance run: waits for one station, takes it through a profile's steps and writes a report"};
    app.name("hj212-platform acceptance");
    app.add_option("--profile", o.profile, "The station's acceptance profile (JSON)")->required();
    app.add_option("--report", o.report, "Folder for report.html, report.pdf, report.json and junit.xml")->required();
    app.add_option("--listen", o.listen, "Address to listen on")->capture_default_str();
    app.add_option("--port", o.port, "Port; 0 picks a free one")->check(CLI::Range(0, 65535))->capture_default_str();
    app.add_option("--duration", o.duration, "Seconds to wait for the station to connect")
        ->check(common::finite_range(0.1, 1e6))
        ->capture_default_str();
    app.add_flag("--json", o.json, "One JSON object per line on stdout");
    // The leading "!" makes the flag store false, so that --no-pdf turns off an option that is on
    // by default.
    app.add_flag("!--no-pdf", o.pdf, "Do not print report.pdf");
    app.add_flag("--quick", o.quick,
                 "Use the profile's quick time scale and steps (the station must be set to that time scale)");
    app.add_option("--lang", o.lang, "Language of report.pdf, and of report.html as it opens")
        ->check(CLI::IsMember({"en", "zh"}))
        ->capture_default_str();
    app.add_option("--browser", o.browser, "Chromium to print the PDF with (default: chromium on PATH)");
    app.add_option("--db", o.db, "Keep the run in this SQLite store");
    app.add_option("--web-port", o.web_port, "Serve the web view with the run's progress (0 picks a port)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--web-address", o.web_address, "Address of the web view");
    return common::parse_command_line(app, argc, argv, kBadInput);
}

int run_acceptance(const AcceptanceOptions& o, platform::EventSink& sink, std::ostream& err) {
    Profile profile;
    std::vector<std::string> problems;
    if (!load_profile(o.profile, profile, problems, o.quick)) {
        // A problem of the file itself names it already.
        const std::string named = o.profile + ": ";
        // The path is put in front only where the text does not start with it: for profile a.json,
        // "mn missing" becomes "a.json: mn missing", while "a.json: not readable" stays as it is.
        for (const auto& p : problems)
            err << "hj212-platform acceptance: " << (p.compare(0, named.size(), named) == 0 ? "" : named) << p << '\n';
        return kBadInput;
    }
    RunnerSettings settings;
    settings.listen = o.listen;
    settings.port = o.port;
    settings.wait_s = o.duration;
    Runner runner(profile, settings, sink);
    std::string error;
    if (!runner.open(error)) {
        err << "hj212-platform acceptance: " << error << '\n';
        return kRejected;
    }
    ReportHeader header;
    header.profile_path = o.profile;
    header.profile = &profile;
    header.lang = o.lang;
    header.wall_start = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    header.started = local_time_text(header.wall_start);
    const Run run = runner.run();
    header.run = &run;
    const std::vector<Item> items = judge(profile, run);
    // The verdicts go to the sink before the reports are written, so that a listener has them even
    // when the report folder cannot be written.
    for (const Item& i : items)
        sink.emit({{"event", "acceptance_item"},
                   {"id", i.id},
                   {"verdict", item_verdict_name(i.verdict)},
                   {"required", i.required},
                   {"detail", i.detail}});
    if (!write_reports(o.report, header, items, error)) {
        err << "hj212-platform acceptance: " << error << '\n';
        return kRejected;
    }
    // A PDF that cannot be printed is told on err but leaves the exit code alone, unlike a failure
    // of write_reports.
    if (o.pdf && !print_pdf(o.report, o.browser, error)) err << "hj212-platform acceptance: " << error << '\n';
    // The connection is tested apart from the items: with no required item in the profile,
    // accepted() is true even when no station came.
    const bool ok = run.connected && accepted(items);
    sink.emit({{"event", "acceptance_done"}, {"accepted", ok}, {"connected", run.connected}, {"report", o.report}});
    return ok ? kAccepted : kRejected;
}

}  // namespace vantrel::platform::acceptance
