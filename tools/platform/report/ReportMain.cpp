/*
 * Runs the report command from its arguments to the finished files. report_main() checks the
 * command line, lets make_report() gather window, limits, station entry and figures into a
 * summary, then writes one HTML page and three CSV files from it and, unless told not to, prints
 * the HTML to a PDF. Each step needs the one before and the first failure ends the run with a
 * message on stderr, so paths appear on stdout only for files already written.
 */
#include "tools/platform/report/ReportMain.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "tools/common/CommandLine.h"
#include "tools/common/FiniteNumber.h"
#include "tools/common/FrameRecord.h"
#include "tools/common/PdfPrint.h"
#include "tools/common/RegularFile.h"
#include "tools/platform/monitor/StationsFile.h"
#include "tools/platform/report/ReportQuery.h"
#include "tools/platform/report/ReportText.h"
#include "tools/platform/store/StoreExport.h"
#include "tools/platform/store/StoreSchema.h"

namespace vantrel::platform {

namespace {

bool write_file(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Checked after close(), because buffered text may fail only when it is flushed. A file that
    // could not be opened also ends up here, as writing to a failed stream does nothing.
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

struct ReportArgs {
    std::string db, mn, day, month, lang = "zh", out, limits, stations, browser;
    double threshold = kDefaultCompletenessThreshold;
    bool no_pdf = false;
};

// Everything but the printing; false with a message.
bool make_report(const ReportArgs& a, ReportSummary& summary, ReportNames& names, std::string& error) {
    ReportWindow window;
    // The day decides when it is given; the command line refuses a day together with a month.
    if (!(a.day.empty() ? month_window(a.month, window) : day_window(a.day, window))) {
        error = a.day.empty() ? "--month takes YYYY-MM" : "--day takes YYYY-MM-DD, a real date";
        return false;
    }
    Limits limits;
    // Without a limits file the report is built with empty limits.
    if (!a.limits.empty()) {
        std::string text;
        // Reads at most 1 MiB; the parser runs only when the read succeeded.
        if (!common::read_regular_file(a.limits, 1u << 20, text, error) || !parse_limits(text, limits, error)) {
            return false;
        }
    }
    std::optional<std::int64_t> minute_interval;
    if (!a.stations.empty()) {
        StationsFile file;
        if (!load_stations_file(a.stations, file, error)) return false;
        // A station missing from the file is no error: the name and the interval just stay unset.
        if (const auto* entry = file.find(a.mn)) {
            names.station_name = entry->name;
            // Minutes to milliseconds: 10 becomes 600000.
            if (entry->min_interval_min) minute_interval = std::int64_t{*entry->min_interval_min} * 60000;
        }
    }
    SqlDb db;
    if (!open_store_for_reading(db, a.db, error)) return false;
    // One reading of the clock serves both the figures and the time printed on the report, so the
    // two agree.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    if (!build_report(db, a.mn, window, limits, minute_interval, now, summary, error)) {
        error = a.db + ": " + error;
        return false;
    }
    // Set after build_report(), which assigns the whole summary and would wipe out an earlier
    // value.
    summary.threshold = a.threshold;
    names.generated = common::local_time_text(now, common::TimeLayout::Seconds);
    return true;
}

}  // namespace

// Returns kBadCommandLine for arguments that do not fit together, 1 when the report could not be
// made or written, and 0 when all went out.
int report_main(int argc, char** argv) {
    CLI::App app{
        "Writes a station's daily or monthly report from the store: per factor Avg/Min/Max and discharge "
        "totals, exceedance events, completeness; HTML, CSV and an A4 PDF"};
    ReportArgs a;
    app.add_option("--db", a.db, "The store")->required();
    app.add_option("--mn", a.mn, "The station's MN")->required();
    auto* day = app.add_option("--day", a.day, "A day, YYYY-MM-DD (日报)");
    auto* month = app.add_option("--month", a.month, "A month, YYYY-MM (月报)");
    day->excludes(month);
    app.add_option("--lang", a.lang, "zh or en")->check(CLI::IsMember({"zh", "en"}));
    app.add_option("--out", a.out, "Folder for the report (created if missing)")->required();
    app.add_option("--limits", a.limits, "Factor limits (the platform's --limits file) for the exceedance events");
    app.add_option("--stations", a.stations, "The stations file: the station's name and declared intervals");
    app.add_option("--browser", a.browser, "Chromium for the PDF (default: chromium on PATH)");
    app.add_option("--threshold", a.threshold, "The completeness rate under which a figure is marked (0.9)")
        ->check(common::finite_range(0.0, 1.0));
    app.add_flag("--no-pdf", a.no_pdf, "HTML and CSV only");
    // Zero or more is an exit code and ends the run here; a negative result means carry on.
    if (const int done = common::parse_command_line(app, argc, argv); done >= 0) return done;
    // excludes() rules out both options at once, but not the lack of both.
    if (a.day.empty() && a.month.empty()) {
        std::cerr << "hj212-platform report: --day or --month is required\n";
        return common::kBadCommandLine;
    }
    if (!valid_mn(a.mn)) {
        std::cerr << "hj212-platform report: --mn takes 1 to 24 letters and digits\n";
        return common::kBadCommandLine;
    }
    ReportSummary summary;
    ReportNames names;
    std::string error;
    // Comes before the folder is made, so a report that cannot be built leaves no empty folder
    // behind.
    if (!make_report(a, summary, names, error)) {
        std::cerr << "hj212-platform report: " << error << '\n';
        return 1;
    }
    // Makes the last folder of the path only; its parents must exist. EEXIST is accepted so that
    // reports can share a folder.
    if (::mkdir(a.out.c_str(), 0755) != 0 && errno != EEXIST) {
        std::cerr << "hj212-platform report: cannot make " << a.out << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    const ReportLanguage lang = a.lang == "en" ? ReportLanguage::En : ReportLanguage::Zh;
    const std::string base = a.out + "/report-" + safe_file_part(a.mn) + "-" + summary.window.label;
    const std::string html = base + ".html";
    // The chain stops at the first file that fails; those written before it stay on disk.
    if (!write_file(html, report_html(summary, names, lang), error) ||
        !write_file(base + "-factors.csv", report_factors_csv(summary, lang), error) ||
        !write_file(base + "-completeness.csv", report_completeness_csv(summary, lang), error) ||
        !write_file(base + "-exceedances.csv", report_alarms_csv(summary, lang), error)) {
        std::cerr << "hj212-platform report: " << error << '\n';
        return 1;
    }
    std::cout << html << '\n'
              << base << "-factors.csv\n"
              << base << "-completeness.csv\n"
              << base << "-exceedances.csv\n";
    if (!a.no_pdf) {
        // Prints from the HTML file on disk, which therefore has to be written first. When it
        // fails, the HTML and CSV files stay, but the exit code is 1.
        if (!common::print_html_to_pdf(html, base + ".pdf", a.browser, error)) {
            std::cerr << "hj212-platform report: " << error << " (--no-pdf writes HTML and CSV only)\n";
            return 1;
        }
        std::cout << base << ".pdf\n";
    }
    std::cout << std::flush;
    // The flush before this brings out a failed write to stdout, so a caller reading the paths
    // does not get 0 for a cut-off list.
    return std::cout ? 0 : 1;
}

}  // namespace vantrel::platform
