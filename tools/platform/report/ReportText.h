// A report as an operator hands it on: an HTML page (A4 when printed) in
// Chinese or English, and CSV tables that open in a spreadsheet.
#pragma once

#include <string>

#include "tools/platform/report/ReportSummary.h"

namespace vantrel::platform {

enum class ReportLanguage { Zh, En };

struct ReportNames {
    std::string station_name;  // from the stations file, or empty
    std::string generated;     // when, as local text
};

std::string report_html(const ReportSummary& r, const ReportNames& names, ReportLanguage lang);
// Three tables: the factors, the completeness of each kind, the exceedance
// events; with a UTF-8 byte-order mark so that a spreadsheet reads Chinese.
std::string report_factors_csv(const ReportSummary& r, ReportLanguage lang);
std::string report_completeness_csv(const ReportSummary& r, ReportLanguage lang);
std::string report_alarms_csv(const ReportSummary& r, ReportLanguage lang);

// A figure with the decimals of its factor's data format (N5.1 gives one), three without one.
std::string format_value(double value, const std::string& format);
// A discharge total: small amounts keep their digits (0.00044 kg is not 0.000).
std::string format_amount(double value);

}  // namespace vantrel::platform
