// report.html: one file without external resources, in English and Chinese
// (a button switches; it opens, and prints, in the report's language), on A4.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/common/CodeTable.h"
#include "tools/platform/acceptance/Report.h"
#include "tools/platform/acceptance/ReportParts.h"
#include "tools/platform/acceptance/ReportZh.h"

namespace vantrel::platform::acceptance {

namespace {

// Puts both languages into the page, where the stylesheet hides the one that does not match the
// body's class. The escaping happens here, so callers pass plain text; text escaped beforehand
// would show its entities.
std::string both(const std::string& en, const std::string& zh) {
    return "<span lang=\"en\">" + esc(en) + "</span><span lang=\"zh\">" + esc(zh) + "</span>";
}

// A text the items write in English, in both languages.
std::string both(const std::string& en) { return both(en, text_zh(en)); }

// The English name is also the key for the Chinese one, so a verdict that verdict_zh() does not
// know shows in English on both sides.
std::string verdict_cell(ItemVerdict v) {
    const std::string name = item_verdict_name(v);
    return both(name, verdict_zh(name));
}

// These names must stay the same as the class selectors in kStyle, which give rows and summaries
// their colour. A value that is none of the first three gets the grey of an item not run.
const char* css(ItemVerdict v) {
    return v == ItemVerdict::Pass   ? "pass"
           : v == ItemVerdict::Fail ? "fail"
           : v == ItemVerdict::Warn ? "warn"
                                    : "notrun";
}

// Floats of 100 and more, or without a fraction, are written without decimals, and the others with
// three significant digits: 123.4 gives 123, 2.0 gives 2 and 0.98765 gives 0.988. Strings come
// without their JSON quotes; anything else, integers included, is written as compact JSON.
std::string number_text(const nlohmann::ordered_json& v) {
    if (v.is_number_float()) {
        const double d = v.get<double>();
        char buf[32];
        std::snprintf(buf, sizeof buf, std::fabs(d) >= 100 || d == std::floor(d) ? "%.0f" : "%.3g", d);
        return buf;
    }
    if (v.is_string()) return v.get<std::string>();
    return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A key without an entry in the label table is shown as it is in both languages, so a new figure
// still gets a heading.
std::string label(const std::string& key) { return both(figure_label(key, false), figure_label(key, true)); }

// An item's figures as a table: a figure that is itself a set of figures
// (completeness per data kind) is a row with a column for each.
std::string figures_table(const nlohmann::ordered_json& figures) {
    if (!figures.is_object() || figures.empty()) return {};
    // The union of the keys of all rows, in the order first met, since the rows need not carry the
    // same figures.
    std::vector<std::string> columns;
    // Holds only if every value is an object. A single plain value makes the whole item a
    // two-column table of name and value, in which number_text() writes any inner object as JSON.
    bool nested = true;
    for (auto it = figures.begin(); it != figures.end(); ++it) {
        if (!it->is_object()) {
            nested = false;
            break;
        }
        for (auto c = it->begin(); c != it->end(); ++c)
            if (std::find(columns.begin(), columns.end(), c.key()) == columns.end()) columns.push_back(c.key());
    }
    std::string s = "<table class=\"figures\">";
    if (nested) {
        s += "<tr><th></th>";
        for (const auto& c : columns) s += "<th>" + label(c) + "</th>";
        s += "</tr>";
        for (auto it = figures.begin(); it != figures.end(); ++it) {
            s += "<tr><th>" + label(it.key()) + "</th>";
            // The key is tested first because operator[] on a const JSON object must not be given
            // a missing key; a row without that figure gets an empty cell.
            for (const auto& c : columns) s += "<td>" + (it->contains(c) ? esc(number_text((*it)[c])) : "") + "</td>";
            s += "</tr>";
        }
    } else {
        for (auto it = figures.begin(); it != figures.end(); ++it)
            s += "<tr><th>" + label(it.key()) + "</th><td>" + esc(number_text(*it)) + "</td></tr>";
    }
    return s + "</table>\n";
}

// Looks up the frame's CN in the built-in code table for its Chinese name. Without a CN string, a
// table entry or a Chinese name it returns the evidence's own command text, so the cell is not
// left blank.
std::string command_zh(const Evidence& e) {
    if (!e.fields.contains("CN") || !e.fields["CN"].is_string()) return e.command;
    const common::CodeEntry* cn =
        common::CodeTable::builtin().find(common::Kind::Cn, e.fields["CN"].get<std::string>());
    return cn && !cn->name_zh.empty() ? cn->name_zh : e.command;
}

std::string evidence_table(const std::vector<Evidence>& evidence) {
    if (evidence.empty()) return {};
    std::string s = "<table class=\"evidence\"><tr><th>t (s)</th><th>" + both("Time", "时间") + "</th><th>" +
                    both("From", "来自") + "</th><th>" + both("Frame", "帧") + "</th><th>" + both("Note", "说明") +
                    "</th></tr>\n";
    // The frame goes into a pre element, which keeps its spaces and line breaks as received. The
    // line with the command's name is left out when there is none, and the note is translated
    // phrase by phrase through text_zh().
    for (const Evidence& e : evidence) {
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", e.t);
        s += "<tr><td>" + std::string(t) + "</td><td>" + esc(iso(e.wall)) + "</td><td>" +
             both(e.from_station ? "station" : "platform", e.from_station ? "现场机" : "平台") + "</td><td><pre>" +
             esc(e.frame) + "</pre>" + (e.command.empty() ? "" : "<i>" + both(e.command, command_zh(e)) + "</i>") +
             "</td><td>" + both(e.note) + "</td></tr>\n";
    }
    return s + "</table>\n";
}

// The two body rules do the language switch: class en hides everything marked zh and the other way
// round. Frames are long and have few spaces, so pre may break anywhere to stay within the page.
// In print the button disappears, the type gets smaller and a table row is kept on one page where
// possible.
const char* const kStyle =
    "@page{size:A4;margin:14mm 12mm}\n"
    "body{font-family:'WenQuanYi Zen Hei','Noto Sans CJK SC',sans-serif;margin:2em;color:#222}\n"
    "body.en [lang=zh],body.zh [lang=en]{display:none}\n"
    "table{border-collapse:collapse;width:100%}td,th{border:1px solid #bbb;padding:3px 6px;text-align:left;"
    "vertical-align:top;font-size:13px}\n"
    "table.figures{width:auto;margin:.4em 0}\n"
    ".pass{background:#dfd}.fail{background:#fdd}.warn{background:#ffd}.notrun{background:#eee}\n"
    "pre{white-space:pre-wrap;word-break:break-all;margin:0;font-size:12px}\n"
    "details{margin:.6em 0}summary{cursor:pointer;font-weight:bold}summary .detail{font-weight:normal}\n"
    "#verdict{font-size:1.1em}\n"
    "@media print{body{margin:0}button{display:none}td,th{font-size:10px}pre{font-size:9px}"
    "tr{page-break-inside:avoid}}\n";

}  // namespace

// Builds the page from top to bottom: header, verdict, a summary table, then one details block for
// each item. The links in the verdict and the summary lead to the blocks through the item id, so
// ids have to be unique within a run.
std::string report_html(const ReportHeader& h, const std::vector<Item>& items) {
    const Counts c = count(items);
    const bool ok = accepted(items);
    // Any value other than zh becomes en. The body's class must be one of the two that the
    // stylesheet knows, or both languages would show side by side.
    const std::string lang = h.lang == "zh" ? "zh" : "en";
    std::string s;
    // A title cannot hold the two spans, so it is written in the opening language and stays in it
    // when the button is used.
    s += "<!DOCTYPE html>\n<html lang=\"" + lang + "\"><head><meta charset=\"utf-8\">\n<title>" +
         (lang == "zh" ? "HJ 212 验收报告" : "HJ 212 acceptance report") + "</title>\n<style>\n" + kStyle +
         "</style></head>\n<body class=\"" + lang + "\">\n";
    // The class on body decides what is visible; the lang attribute of the document is changed
    // with it so that the two keep matching.
    s += "<button onclick=\"document.body.className=document.body.className=='en'?'zh':'en';"
         "document.documentElement.lang=document.body.className\">中文 / English</button>\n";
    s += "<h1>" + both("HJ 212-2017 acceptance report", "HJ 212-2017 验收报告") + "</h1>\n";
    s += "<p>" + both("Profile", "配置文件") + ": " + esc(h.profile_path);
    if (h.profile)
        s += " &mdash; " + esc(h.profile->name) + " &mdash; ST=" + esc(h.profile->st) + " MN=" + esc(h.profile->mn);
    s += "<br>" + both("Started", "开始时间") + ": " + esc(h.started);
    // The cast drops the fraction: 59.9 is shown as 59 s.
    if (h.run) s += "<br>" + both("Duration", "用时") + ": " + std::to_string(static_cast<int>(h.run->ended)) + " s";
    s += "</p>\n<p id=\"verdict\"><b>" + both(ok ? "Accepted" : "Not accepted", ok ? "验收通过" : "验收不通过") +
         "</b> (" +
         both(std::to_string(c.pass) + " pass, " + std::to_string(c.fail) + " fail, " + std::to_string(c.warn) +
                  " warn, " + std::to_string(c.not_run) + " not run",
              std::to_string(c.pass) + " 项通过，" + std::to_string(c.fail) + " 项不通过，" + std::to_string(c.warn) +
                  " 项警告，" + std::to_string(c.not_run) + " 项未执行") +
         ")<br>";
    // The items behind the verdict, each with its own.
    if (ok) {
        // Advisory items are not part of the sentence below, so they are not counted here.
        int required = 0;
        for (const Item& i : items) required += i.required ? 1 : 0;
        s += both("Every required item passed (" + std::to_string(required) + ").",
                  "全部必需项目通过（" + std::to_string(required) + " 项）。");
    } else {
        // Lists what outcome() calls a failure, which is the same test decided_by() uses for
        // report.json.
        s += "<span id=\"decided-by\">" + both("Decided by", "决定结论的项目") + ":";
        for (const Item& i : items)
            if (outcome(i) == Outcome::Failure)
                s += " <a href=\"#" + esc(i.id) + "\">" + esc(i.id) + "</a> (" + verdict_cell(i.verdict) + ")";
        s += "</span>";
    }
    s += "</p>\n";
    s += "<h2>" + both("Summary", "汇总") + "</h2>\n<table id=\"summary\"><tr><th>" + both("Item", "项目") +
         "</th><th>" + both("Rule", "规则") + "</th><th>" + both("Required", "必需") + "</th><th>" +
         both("Verdict", "结论") + "</th></tr>\n";
    for (const Item& i : items) {
        // An id without a Chinese rule gives an empty string, and the English rule then stands in
        // both languages.
        const std::string zh = rule_zh(i.id);
        s += "<tr class=\"" + std::string(css(i.verdict)) + "\"><td><a href=\"#" + esc(i.id) + "\">" + esc(i.id) +
             "</a></td><td>" + both(i.rule, zh.empty() ? i.rule : zh) + "</td><td>" +
             both(i.required ? "required" : "advisory", i.required ? "必需" : "参考") + "</td><td>" +
             verdict_cell(i.verdict) + "</td></tr>\n";
    }
    s += "</table>\n<h2>" + both("Items", "各项") + "</h2>\n";
    for (const Item& i : items) {
        // Every item's detail is on its line; what shows why an item failed
        // or warned is open, for the printed report too.
        const bool open = outcome(i) == Outcome::Failure || outcome(i) == Outcome::Warning;
        // This id is the target of the links above. The detail passes through text_zh() for its
        // Chinese side, and the two tables add nothing when the item has no figures or evidence.
        s += "<details id=\"" + esc(i.id) + "\"" + (open ? " open" : "") + "><summary class=\"" + css(i.verdict) +
             "\">" + esc(i.id) + ": " + verdict_cell(i.verdict) +
             (i.required ? "" : " (" + both("advisory", "参考") + ")") + " &mdash; <span class=\"detail\">" +
             both(i.detail) + "</span></summary>\n" + figures_table(i.figures) + evidence_table(i.evidence) +
             "</details>\n";
    }
    s += "</body></html>\n";
    return s;
}

}  // namespace vantrel::platform::acceptance
