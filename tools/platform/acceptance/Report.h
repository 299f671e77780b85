// The report of an acceptance run, in the --report folder: report.json
// (machine-readable, versioned), junit.xml (for a CI), report.html
// (self-contained, Chinese or English at a click, printable) and report.pdf
// printed from it by headless Chromium.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/platform/acceptance/Items.h"

namespace vantrel::platform::acceptance {

struct ReportHeader {
    std::string profile_path;
    const Profile* profile = nullptr;
    const Run* run = nullptr;
    std::string started;  // ISO 8601, local
    double wall_start = 0;
    std::string lang = "en";  // the language report.html opens in (and prints): en or zh
};

nlohmann::ordered_json report_json(const ReportHeader& h, const std::vector<Item>& items);
std::string junit_xml(const ReportHeader& h, const std::vector<Item>& items);
std::string report_html(const ReportHeader& h, const std::vector<Item>& items);

// Writes the three text reports; false with a message.
bool write_reports(const std::string& dir, const ReportHeader& h, const std::vector<Item>& items, std::string& error);
// Prints report.html to report.pdf with the browser given (or chromium on
// PATH); false with a message when there is none or it fails.
bool print_pdf(const std::string& dir, const std::string& browser, std::string& error);

}  // namespace vantrel::platform::acceptance
