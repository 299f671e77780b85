/*
 * Checks how a report's numbers are rounded and how one hand-made daily summary comes out as a
 * printable page and as CSV tables. No store is involved: sample() fills the summary, so each
 * expected string can be traced back to a figure set there. Page and tables are searched for
 * fragments rather than compared whole, which leaves the layout free to change while labels, rates
 * and escaping are held.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/platform/report/ReportText.h"

namespace {

using vantrel::platform::format_value;
using vantrel::platform::ReportLanguage;
using vantrel::platform::ReportSummary;

// The digit after the point in the format sets the decimals: N5.1 gives one, N3 none, and an empty
// format falls back to three.
TEST(ReportText, ValuesTakeTheirFactorsDecimals) {
    EXPECT_EQ(format_value(12.345, "N5.1"), "12.3");
    EXPECT_EQ(format_value(12.345, "N4.2"), "12.35");  // NOLINT: rounding of a binary fraction, as printf does
    EXPECT_EQ(format_value(7.6, "N3"), "8");
    EXPECT_EQ(format_value(0.1234, ""), "0.123");
    // Amounts get more decimals the smaller they are, six here against one for 123456.8, so a tiny
    // mass does not print as zero.
    EXPECT_EQ(vantrel::platform::format_amount(0.00044), "0.000440");
    EXPECT_EQ(vantrel::platform::format_amount(4), "4.000");
    EXPECT_EQ(vantrel::platform::format_amount(123456.78), "123456.8");
}

ReportSummary sample() {
    ReportSummary r;
    r.mn = "A1";
    r.window.label = "2026-12-18";
    r.source_cn = "2061";
    vantrel::platform::FactorSummary f;
    f.code = "w01018";
    f.avg = 30;
    f.cou = 4;
    f.records = 2;
    r.factors.push_back(f);
    vantrel::platform::KindCompleteness k;
    k.cn = "2061";
    k.figures.expected = 24;
    k.figures.received = 12;
    k.figures.valid = 12;
    r.completeness.push_back(k);
    vantrel::platform::AlarmEvent e;
    e.code = "w01018";
    e.cn = "2061";
    e.limit = 50;
    e.peak = 70;
    // Markup where a name belongs: the page test looks for this very text to prove it was escaped.
    e.acknowledged_by = "<script>";
    r.alarms.push_back(e);
    return r;
}

TEST(ReportText, APageToPrintInEitherLanguage) {
    const auto r = sample();
    const std::string zh = report_html(r, {"总排口", "now"}, ReportLanguage::Zh);
    EXPECT_NE(zh.find("size: A4"), std::string::npos);
    for (const char* label : {"日报", "化学需氧量", "传输率", "50.0%", "超标事件", "总排口"}) {
        EXPECT_NE(zh.find(label), std::string::npos) << label;
    }
    EXPECT_NE(zh.find("class=\"low\""), std::string::npos) << "a rate under 90 % is marked";
    EXPECT_EQ(zh.find("<script>"), std::string::npos) << "text from the store is escaped";
    const std::string en = report_html(r, {}, ReportLanguage::En);
    for (const char* label : {"Daily report", "Transmission rate", "Exceedances"}) {
        EXPECT_NE(en.find(label), std::string::npos) << label;
    }
    EXPECT_EQ(en.find("传输率"), std::string::npos) << "no Chinese label under English";
}

TEST(ReportText, CsvTablesOpenInASpreadsheet) {
    const auto r = sample();
    const std::string factors = report_factors_csv(r, ReportLanguage::En);
    EXPECT_EQ(factors.rfind("\xEF\xBB\xBF", 0), 0u) << "a byte-order mark for Chinese";
    EXPECT_NE(factors.find("w01018,mg/L,30.0,,,4.000,kg,2,0\r\n"), std::string::npos) << factors;
    const std::string done = report_completeness_csv(r, ReportLanguage::Zh);
    // 12 received of 24 expected is 50.0 %, 12 valid of 12 received is 100.0 %, and the two
    // multiplied give the last 50.0 %.
    EXPECT_NE(done.find("小时数据,24,12,12,50.0%,100.0%,50.0%"), std::string::npos) << done;
    EXPECT_NE(report_alarms_csv(r, ReportLanguage::En).find(">50.0,"), std::string::npos);
}

}  // namespace
