/*
 * Turns the judged items of a run into report.json and junit.xml, writes them to the report folder
 * together with report.html, and has a browser print the page as a PDF. Each text is built whole
 * in memory from the same header and items before its file is opened. The tallies come from
 * count() and the weight of an item from outcome(), which the page uses too, so the reports agree
 * on what failed. write_reports() has to succeed before print_pdf(), which takes report.html from
 * the same folder.
 */
#include "tools/platform/acceptance/Report.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>

#include "tools/common/PdfPrint.h"
#include "tools/platform/acceptance/ReportParts.h"

namespace vantrel::platform::acceptance {

namespace {

// Written into report.json as report_version, so that a program reading the file can tell which
// layout it has.
constexpr int kReportVersion = 1;

// Evidence can carry frames with bytes that are not valid UTF-8, such as text in GB18030. The
// library's default handler throws on those; replace writes U+FFFD instead, so one bad frame does
// not cost the whole report.
std::string dump(const nlohmann::ordered_json& j, int indent = 2) {
    return j.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool write_file(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // One check after close() is enough: a failed open, a short write and a failed flush all leave
    // the stream in a failed state.
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

// The ordered variant of the JSON type keeps the keys in the order they are set here. The profile
// and run pointers may be null, and then their keys are absent rather than null, so a reader has
// to treat them as optional.
nlohmann::ordered_json report_json(const ReportHeader& h, const std::vector<Item>& items) {
    const Counts c = count(items);
    nlohmann::ordered_json j;
    j["report_version"] = kReportVersion;
    j["tool"] = "hj212-platform acceptance";
    j["profile"] = h.profile_path;
    if (h.profile) {
        j["profile_name"] = h.profile->name;
        j["station"] = {{"st", h.profile->st}, {"mn", h.profile->mn}, {"minute_seconds", h.profile->minute_seconds}};
    }
    j["started"] = h.started;
    j["accepted"] = accepted(items);
    // failures: the required items not passed, which decided a verdict of not accepted.
    j["summary"] = {{"items", items.size()}, {"pass", c.pass},       {"fail", c.fail},
                    {"warn", c.warn},        {"not_run", c.not_run}, {"failures", c.failures}};
    j["decided_by"] = decided_by(items);
    if (h.run) {
        j["connected"] = h.run->connected;
        j["duration_s"] = h.run->ended;
        j["steps"] = h.run->notes;
        j["frames"] = h.run->frames.size();
    }
    // Made an array explicitly, so that a run without items gives [] and not null. The evidence
    // list below does the same.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Item& i : items) {
        nlohmann::ordered_json e;
        e["id"] = i.id;
        e["rule"] = i.rule;
        e["required"] = i.required;
        e["verdict"] = item_verdict_name(i.verdict);
        e["detail"] = i.detail;
        // Figures are left out when there are none, while evidence is written even when empty.
        if (!i.figures.empty()) e["figures"] = i.figures;
        nlohmann::ordered_json ev = nlohmann::ordered_json::array();
        for (const Evidence& x : i.evidence)
            ev.push_back({{"t", x.t},
                          {"time", iso(x.wall)},
                          {"from", x.from_station ? "station" : "platform"},
                          {"frame", x.frame},
                          {"command", x.command},
                          {"fields", x.fields},
                          {"cp", x.cp},
                          {"note", x.note}});
        e["evidence"] = ev;
        list.push_back(e);
    }
    j["items"] = list;
    return j;
}

std::string junit_xml(const ReportHeader& h, const std::vector<Item>& items) {
    // The suite's counts are those of the elements below: one <failure> for
    // each item that decides the verdict, one <skipped> for each advisory
    // item that did not run.
    const Counts c = count(items);
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<testsuites>\n<testsuite name=\"acceptance " + esc(h.profile ? h.profile->name : h.profile_path) +
         "\" tests=\"" + std::to_string(items.size()) + "\" failures=\"" + std::to_string(c.failures) +
         "\" errors=\"0\" skipped=\"" + std::to_string(c.skipped) + "\" timestamp=\"" + esc(h.started) + "\">\n";
    for (const Item& i : items) {
        // The part of the id before the first dot groups the cases: schedule.rtd gets the class
        // acceptance.schedule. An id without a dot, such as completeness, is taken whole, because
        // substr() accepts npos as a length.
        x += "  <testcase classname=\"acceptance." + esc(i.id.substr(0, i.id.find('.'))) + "\" name=\"" + esc(i.id) +
             "\">\n";
        // A required item that failed and one that never ran both arrive as Outcome::Failure; this
        // flag keeps them apart in the message and the type.
        const bool not_run = i.verdict == ItemVerdict::NotRun;
        switch (outcome(i)) {
        case Outcome::Failure:
            x += "    <failure message=\"" + std::string(not_run ? "required, not run: " : "") + esc(i.detail) +
                 "\" type=\"" + (not_run ? "not run" : "fail") + "\">" + esc(i.rule) + "</failure>\n";
            break;
        case Outcome::Skipped:
            x += "    <skipped message=\"advisory, not run: " + esc(i.detail) + "\"/>\n";
            break;
        case Outcome::Warning:
            // A warning, or an advisory item that failed: reported, not counted.
            x += "    <system-out>" + std::string(i.verdict == ItemVerdict::Warn ? "warn" : "advisory, failed") + ": " +
                 esc(i.detail) + "</system-out>\n";
            break;
        // An empty testcase element is how JUnit's format says passed.
        case Outcome::Passed:
            break;
        }
        x += "  </testcase>\n";
    }
    x += "</testsuite>\n</testsuites>\n";
    return x;
}

bool write_reports(const std::string& dir, const ReportHeader& h, const std::vector<Item>& items, std::string& error) {
    // Makes the last folder of the path only, so a missing parent is an error. A folder that
    // already exists is used again and its reports are overwritten.
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot make the report folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    // Stops at the first file that cannot be written, so error names that one; files written
    // before it stay in the folder.
    return write_file(dir + "/report.json", dump(report_json(h, items)) + "\n", error) &&
           write_file(dir + "/junit.xml", junit_xml(h, items), error) &&
           write_file(dir + "/report.html", report_html(h, items), error);
}

bool print_pdf(const std::string& dir, const std::string& browser, std::string& error) {
    // Run without a shell: no folder or program name is ever read as shell syntax.
    return common::print_html_to_pdf(dir + "/report.html", dir + "/report.pdf", browser, error);
}

}  // namespace vantrel::platform::acceptance
