/*
 * Writes a finished ReportSummary as one HTML page or as CSV tables, in the language asked for.
 * Each writer walks the summary and builds its text in a string, without touching the store.
 * Labels come through pick, while names, units and number formats come from the built-in code
 * table; page and tables share these helpers. The helpers return unescaped text: the page passes
 * names and other free text through html_escape, and csv_line applies csv_field for the tables.
 */
#include "tools/platform/report/ReportText.h"

#include <cstdio>
#include <ctime>

#include "tools/common/CodeTable.h"
#include "tools/common/FrameRecord.h"
#include "tools/common/HtmlText.h"
#include "tools/platform/store/StoreExport.h"

namespace vantrel::platform {

namespace {

using common::html_escape;

// Labels go into the page unescaped, so a new one must hold no angle bracket or ampersand.
struct Label {
    const char* zh;
    const char* en;
};

const char* pick(const Label& l, ReportLanguage lang) { return lang == ReportLanguage::Zh ? l.zh : l.en; }

const Label kDaily{"日报", "Daily report"};
const Label kMonthly{"月报", "Monthly report"};
const Label kStation{"监测点", "Station"};
const Label kPeriod{"时段", "Period"};
const Label kSource{"数据来源", "Computed from"};
const Label kGenerated{"生成时间", "Generated"};
const Label kFactors{"监测因子", "Factors"};
const Label kFactor{"因子", "Factor"};
const Label kCode{"编码", "Code"};
const Label kUnit{"单位", "Unit"};
const Label kAvg{"平均值", "Avg"};
const Label kMin{"最小值", "Min"};
const Label kMax{"最大值", "Max"};
const Label kTotal{"排放量", "Discharge"};
const Label kRecords{"有效记录", "Valid records"};
const Label kInvalid{"无效记录", "Invalid records"};
const Label kCompleteness{"数据完整性", "Completeness"};
const Label kKind{"数据类型", "Data kind"};
const Label kExpected{"应收", "Expected"};
const Label kReceived{"实收", "Received"};
const Label kValid{"有效", "Valid"};
const Label kTransmission{"传输率", "Transmission rate"};
const Label kValidRate{"有效率", "Valid-data rate"};
const Label kEffective{"传输有效率", "Effective rate"};
const Label kMissing{"缺失时段", "Missing periods"};
const Label kAlarms{"超标事件", "Exceedances"};
const Label kStart{"开始", "Start"};
const Label kEnd{"结束", "End"};
const Label kDuration{"持续", "Duration"};
const Label kLimit{"限值", "Limit"};
const Label kPeak{"峰值", "Peak"};
const Label kOpening{"起始值", "Opening value"};
const Label kClosing{"结束值", "Closing value"};
const Label kOngoing{"持续中", "ongoing"};
const Label kAck{"确认", "Acknowledged"};
const Label kNone{"无", "none"};
const Label kBelow{"低于阈值", "below the threshold"};
const Label kNoData{"本时段无数据", "no data in this period"};

// A kind outside the table is shown by its own number rather than left blank.
std::string kind_name(const std::string& cn, ReportLanguage lang) {
    static const std::pair<const char*, Label> names[] = {{"2011", {"实时数据", "real-time"}},
                                                          {"2051", {"分钟数据", "minute"}},
                                                          {"2061", {"小时数据", "hour"}},
                                                          {"2031", {"日数据", "day"}}};
    for (const auto& [code, label] : names) {
        if (cn == code) return pick(label, lang);
    }
    return cn;
}

// Takes a share, not a percentage: 0.9567 gives 95.7%.
std::string percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", share * 100.0);
    return text;
}

// Leftover seconds are cut off and hours do not roll over into days: 95430000 ms is 1590 whole
// minutes, so 26h30m.
std::string duration_text(std::int64_t ms) {
    const std::int64_t minutes = ms / 60000;
    char text[32];
    std::snprintf(text, sizeof text, "%lldh%02lldm", static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
    return text;
}

// Null for a code the table does not know. factor_name then shows the code itself and format_of
// gives an empty format, so such a factor still gets its row.
const common::CodeEntry* factor_entry(const std::string& code) {
    return common::CodeTable::builtin().find_factor(code);
}

std::string factor_name(const std::string& code, ReportLanguage lang) {
    const auto* e = factor_entry(code);
    if (!e) return code;
    // The condition is "Chinese wanted, or no English name", so an English report falls back on
    // the Chinese name.
    return lang == ReportLanguage::Zh || e->name_en.empty() ? e->name_zh : e->name_en;
}

// The table is asked by code and field together, such as w01018-Avg, so that the average and the
// total of one factor can have different units.
std::string unit_of(const std::string& code, const std::string& field) {
    return common::CodeTable::builtin().unit_of(code + "-" + field);
}

std::string format_of(const std::string& code) {
    const auto* e = factor_entry(code);
    return e ? e->format : std::string();
}

// The dash keeps a missing figure apart from a measured zero.
std::string optional_value(const std::optional<double>& v, const std::string& format) {
    return v ? format_value(*v, format) : "—";
}

std::string title(const ReportSummary& r, ReportLanguage lang) {
    return std::string(pick(r.window.kind == ReportKind::Day ? kDaily : kMonthly, lang));
}

// Writes out at most 20 ranges and counts the others, which are the rest of missing plus
// missing_ranges_more: with 25 in missing and 3 more, 20 are written out and 8 counted.
std::string missing_text(const Completeness& c, ReportLanguage lang) {
    if (c.missing.empty()) return pick(kNone, lang);
    std::string out;
    for (std::size_t i = 0; i < c.missing.size() && i < 20; ++i) {
        if (!out.empty()) out += "; ";
        out += common::local_time_text(c.missing[i].first, common::TimeLayout::Minutes) + " – " +
               common::local_time_text(c.missing[i].second, common::TimeLayout::Minutes);
    }
    const std::size_t more =
        c.missing.size() > 20 ? c.missing.size() - 20 + c.missing_ranges_more : c.missing_ranges_more;
    if (more > 0)
        out += lang == ReportLanguage::Zh ? "；另有 " + std::to_string(more) + " 段"
                                          : "; and " + std::to_string(more) + " more";
    return out;
}

// Cells go in as they are, so the caller must escape them. That lets a cell carry markup of its
// own, as the rate cells do.
void add_row(std::string& s, const std::vector<std::string>& cells, const char* tag = "td") {
    s += "<tr>";
    for (const auto& c : cells) s += std::string("<") + tag + ">" + c + "</" + tag + ">";
    s += "</tr>\n";
}

// Callers hand over raw text, since csv_field is applied to each cell here. Rows end in CR LF, the
// usual line end for CSV.
std::string csv_line(const std::vector<std::string>& cells) {
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) out += (i ? "," : "") + csv_field(cells[i]);
    return out + "\r\n";
}

// Goes once at the very start of a table, ahead of the header row.
const char* const kBom = "\xEF\xBB\xBF";

}  // namespace

// The decimals are the number after the dot: N5.1 turns 12.34 into 12.3. N5 has no dot and gives a
// whole number, 12. An empty format gives three decimals, 12.340.
std::string format_value(double value, const std::string& format) {
    int decimals = 3;
    const auto dot = format.find('.');
    if (dot != std::string::npos && dot + 1 < format.size()) {
        decimals = 0;
        for (std::size_t i = dot + 1; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
            decimals = decimals * 10 + (format[i] - '0');
        }
        // Six is the most shown, so N14.10 gives six decimals.
        if (decimals > 6) decimals = 6;
    } else if (!format.empty() && format[0] == 'N') {
        decimals = 0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Decimals shrink as the size grows: 1234.56 gives 1234.6, 12.3456 gives 12.346 and 0.00044 gives
// 0.000440. The sign is taken off for this choice only, so a negative total gets as many decimals
// as a positive one of the same size.
std::string format_amount(double value) {
    const double size = value < 0 ? -value : value;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", size >= 1000 ? 1 : size >= 1 ? 3 : 6, value);
    return text;
}

// Builds the page from top to bottom: head, general table, factors, completeness, exceedances.
// Text that comes from records or from names must be escaped here, since add_row does not do it.
std::string report_html(const ReportSummary& r, const ReportNames& names, ReportLanguage lang) {
    const bool zh = lang == ReportLanguage::Zh;
    std::string s;
    s += "<!DOCTYPE html>\n<html lang=\"";
    s += zh ? "zh" : "en";
    s += "\"><head><meta charset=\"utf-8\">\n<title>" +
         html_escape(title(r, lang) + " " + r.mn + " " + r.window.label) + "</title>\n";
    // The styles are in the page itself, so it needs no other file beside it. The low class is the
    // one the rate cells use.
    s += "<style>@page { size: A4; margin: 15mm; } body { font-family: 'Noto Sans CJK SC', 'WenQuanYi Micro Hei', "
         "sans-serif; font-size: 10pt; } table { border-collapse: collapse; width: 100%; margin-bottom: 1em; } "
         "th, td { border: 1px solid #999; padding: 2px 4px; text-align: left; } td.n { text-align: right; } "
         ".low { color: #b00; font-weight: bold; } h1 { font-size: 16pt; } h2 { font-size: 12pt; }</style>\n";
    s += "</head><body>\n<h1>" + html_escape(title(r, lang)) + "</h1>\n<table>\n";
    add_row(s,
            {pick(kStation, lang), html_escape(r.mn + (names.station_name.empty() ? "" : " " + names.station_name))});
    add_row(s, {pick(kPeriod, lang),
                html_escape(common::local_time_text(r.window.from_ms, common::TimeLayout::Minutes) + " – " +
                            common::local_time_text(r.window.to_ms, common::TimeLayout::Minutes))});
    // An empty source_cn means that no kind had records to make the factors from, and the cell
    // then says so.
    add_row(s, {pick(kSource, lang),
                r.source_cn.empty() ? pick(kNoData, lang) : html_escape(kind_name(r.source_cn, lang))});
    add_row(s, {pick(kGenerated, lang), html_escape(names.generated)});
    s += "</table>\n<h2>" + std::string(pick(kFactors, lang)) + "</h2>\n<table>\n";
    add_row(s,
            {pick(kFactor, lang), pick(kCode, lang), pick(kUnit, lang), pick(kAvg, lang), pick(kMin, lang),
             pick(kMax, lang), pick(kTotal, lang), pick(kRecords, lang), pick(kInvalid, lang)},
            "th");
    for (const auto& f : r.factors) {
        // Average, minimum and maximum share the factor's format. The total goes through
        // format_amount and brings its own unit, as the Unit column holds that of the average.
        const std::string format = format_of(f.code);
        const std::string amount = unit_of(f.code, "Cou");
        add_row(s, {html_escape(factor_name(f.code, lang)), html_escape(f.code), html_escape(unit_of(f.code, "Avg")),
                    optional_value(f.avg, format), optional_value(f.min, format), optional_value(f.max, format),
                    f.cou ? html_escape(format_amount(*f.cou) + " " + amount) : "—", std::to_string(f.records),
                    std::to_string(f.invalid)});
    }
    s += "</table>\n<h2>" + std::string(pick(kCompleteness, lang)) + "</h2>\n<table>\n";
    add_row(s,
            {pick(kKind, lang), pick(kExpected, lang), pick(kReceived, lang), pick(kValid, lang),
             pick(kTransmission, lang), pick(kValidRate, lang), pick(kEffective, lang), pick(kMissing, lang)},
            "th");
    for (const auto& k : r.completeness) {
        const auto& c = k.figures;
        // The unrounded share is compared, so with a threshold of 0.9 a share of 0.8996 is marked
        // low though it reads 90.0%.
        auto rate = [&](double v) {
            const std::string text = percent(v);
            return v < r.threshold
                       ? "<span class=\"low\" title=\"" + std::string(pick(kBelow, lang)) + "\">" + text + "</span>"
                       : text;
        };
        add_row(s, {html_escape(kind_name(k.cn, lang)), std::to_string(c.expected), std::to_string(c.received),
                    std::to_string(c.valid), rate(c.transmission_rate()), rate(c.valid_rate()),
                    rate(c.effective_rate()), html_escape(missing_text(c, lang))});
    }
    s += "</table>\n<h2>" + std::string(pick(kAlarms, lang)) + "</h2>\n";
    if (r.alarms.empty()) {
        s += "<p>" + std::string(pick(kNone, lang)) + "</p>\n";
    } else {
        s += "<table>\n";
        add_row(
            s,
            {pick(kFactor, lang), pick(kKind, lang), pick(kLimit, lang), pick(kStart, lang), pick(kEnd, lang),
             pick(kDuration, lang), pick(kOpening, lang), pick(kPeak, lang), pick(kClosing, lang), pick(kAck, lang)},
            "th");
        for (const auto& e : r.alarms) {
            const std::string format = format_of(e.code);
            // The sign before the limit is already an HTML entity, as this cell is not escaped. An
            // open event shows the word for ongoing as its end, and duration_ms gets the window's
            // end as its reference time, not the present.
            add_row(s, {html_escape(factor_name(e.code, lang) + " " + e.code), html_escape(kind_name(e.cn, lang)),
                        std::string(e.above ? "&gt; " : "&lt; ") + format_value(e.limit, format),
                        html_escape(common::local_time_text(e.start_ms, common::TimeLayout::Minutes)),
                        e.end_ms ? html_escape(common::local_time_text(*e.end_ms, common::TimeLayout::Minutes))
                                 : pick(kOngoing, lang),
                        duration_text(e.duration_ms(r.window.to_ms)), format_value(e.opening_value, format),
                        format_value(e.peak, format), e.closing_value ? format_value(*e.closing_value, format) : "—",
                        html_escape(e.acknowledged_by)});
        }
        s += "</table>\n";
    }
    s += "</body></html>\n";
    return s;
}

// A missing figure is an empty cell here, not the dash of the page, so that the figure columns
// hold numbers only. For the same reason the unit of the total has a column of its own, blank when
// there is no total.
std::string report_factors_csv(const ReportSummary& r, ReportLanguage lang) {
    std::string s = kBom;
    s +=
        csv_line({pick(kFactor, lang), pick(kCode, lang), pick(kUnit, lang), pick(kAvg, lang), pick(kMin, lang),
                  pick(kMax, lang), pick(kTotal, lang), pick(kUnit, lang), pick(kRecords, lang), pick(kInvalid, lang)});
    for (const auto& f : r.factors) {
        const std::string format = format_of(f.code);
        s += csv_line({factor_name(f.code, lang), f.code, unit_of(f.code, "Avg"),
                       f.avg ? format_value(*f.avg, format) : "", f.min ? format_value(*f.min, format) : "",
                       f.max ? format_value(*f.max, format) : "", f.cou ? format_amount(*f.cou) : "",
                       f.cou ? unit_of(f.code, "Cou") : "", std::to_string(f.records), std::to_string(f.invalid)});
    }
    return s;
}

// The same columns as on the page, but rates below the threshold are not marked, since a CSV cell
// carries no style.
std::string report_completeness_csv(const ReportSummary& r, ReportLanguage lang) {
    std::string s = kBom;
    s += csv_line({pick(kKind, lang), pick(kExpected, lang), pick(kReceived, lang), pick(kValid, lang),
                   pick(kTransmission, lang), pick(kValidRate, lang), pick(kEffective, lang), pick(kMissing, lang)});
    for (const auto& k : r.completeness) {
        const auto& c = k.figures;
        s += csv_line({kind_name(k.cn, lang), std::to_string(c.expected), std::to_string(c.received),
                       std::to_string(c.valid), percent(c.transmission_rate()), percent(c.valid_rate()),
                       percent(c.effective_rate()), missing_text(c, lang)});
    }
    return s;
}

// Start and end carry seconds here, where the page stops at minutes. The factor is given by its
// code alone, without a name, and a missing closing value leaves its cell empty.
std::string report_alarms_csv(const ReportSummary& r, ReportLanguage lang) {
    std::string s = kBom;
    s += csv_line({pick(kCode, lang), pick(kKind, lang), pick(kLimit, lang), pick(kStart, lang), pick(kEnd, lang),
                   pick(kDuration, lang), pick(kOpening, lang), pick(kPeak, lang), pick(kClosing, lang),
                   pick(kAck, lang)});
    for (const auto& e : r.alarms) {
        const std::string format = format_of(e.code);
        s +=
            csv_line({e.code, kind_name(e.cn, lang), std::string(e.above ? ">" : "<") + format_value(e.limit, format),
                      common::local_time_text(e.start_ms, common::TimeLayout::Seconds),
                      e.end_ms ? common::local_time_text(*e.end_ms, common::TimeLayout::Seconds) : pick(kOngoing, lang),
                      duration_text(e.duration_ms(r.window.to_ms)), format_value(e.opening_value, format),
                      format_value(e.peak, format), e.closing_value ? format_value(*e.closing_value, format) : "",
                      e.acknowledged_by});
    }
    return s;
}

}  // namespace vantrel::platform
