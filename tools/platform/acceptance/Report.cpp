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

namespace vantrel::platform::acceptance {

namespace {

constexpr int kReportVersion = 1;

// The rules in Chinese, by item id; the English ones come with the items.
const std::map<std::string, std::string>& rules_zh() {
    static const std::map<std::string, std::string> zh = {
        {"frame.framing", "现场机发出的每一帧长度与声明一致、CRC 正确，并以 \\r\\n 结尾。"},
        {"frame.qn", "每一帧的 QN 为 yyyyMMddHHmmsszzz 且是真实时间。"},
        {"frame.mn", "每一帧的 MN 为 24 个字符，且是配置文件中的站点。"},
        {"frame.st_flag", "每一帧的 ST 与配置一致（应答为 91），Flag 的版本位与配置一致。"},
        {"frame.cp", "每一帧的参数写为 CP=&&...&&，每项均为 键=值。"},
        {"frame.names", "每个字段名都在编码表中。"},
        {"frame.types", "每个值都符合编码表中该字段的数据类型。"},
        {"frame.flags", "每个数据标记都在标准的标记表中。"},
        {"frame.text", "非 ASCII 文本为 GB18030 编码。"},
        {"uploads.fields", "每次上传都包含该数据类型配置的每个因子及其每个字段。"},
        {"schedule.rtd", "实时数据按间隔上传，每个间隔都在容差之内。"},
        {"schedule.minute", "分钟数据在分钟间隔的每个边界上传，并以边界时间标记。"},
        {"schedule.intervals", "1062、1064 设置的间隔生效，并能由 1061、1063 读回。"},
        {"history.hour", "对现场机保存的过去时段，给出小时数据（2061）。"},
        {"history.day", "对现场机保存的过去时段，给出日数据（2031）。"},
        {"stats.avg", "每条分钟、小时、日记录的 Avg 都在 Min 与 Max 之间。"},
        {"stats.hour", "小时的 Min、Max、Cou 等于该小时分钟数据的最小值、最大值与累计和。"},
        {"stats.cou", "仅有排放量的因子给出 Cou，且这些因子都给出 Cou。"},
        {"dialogue.requests", "每个配置的请求都按时应答：同 QN 的 9011 QnRtn=1、同 QN 的数据、9012 ExeRtn=1。"},
        {"dialogue.pw", "密码错误的请求以 QnRtn=3 拒绝且不执行。"},
        {"dialogue.mn", "MN 错误的请求以 QnRtn=4 拒绝且不执行。"},
        {"dialogue.time", "校时（1012）后，现场机的 QN 与 DataTime 跟随所设时间。"},
        {"resend.retry", "未收到 9014 的上传在超时后以相同 QN 重发，次数不超过重发次数。"},
        {"resend.stop", "收到 9014 后停止重发。"},
        {"robust.reconnect", "平台断开连接后，现场机重新连接并继续上传。"},
        {"robust.split", "分片写入的请求与完整请求一样得到应答。"},
        {"robust.garbage", "帧间的乱码不妨碍下一个请求得到应答。"},
        {"robust.badcrc", "CRC 错误的请求不被应答，现场机继续工作。"},
        {"completeness", "整个过程中每种数据类型收到的上传数与应收数之比。"},
    };
    return zh;
}

const std::map<std::string, std::string>& verdicts_zh() {
    static const std::map<std::string, std::string> zh = {
        {"pass", "通过"}, {"fail", "不通过"}, {"warn", "警告"}, {"not run", "未执行"}};
    return zh;
}

std::string esc(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string iso(double epoch) {
    const std::time_t t = static_cast<std::time_t>(epoch);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>((epoch - static_cast<double>(t)) * 1000));
    return buf;
}

std::string dump(const nlohmann::ordered_json& j, int indent = 2) {
    return j.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

struct Counts {
    int pass = 0, fail = 0, warn = 0, not_run = 0;
};

Counts count(const std::vector<Item>& items) {
    Counts c;
    for (const Item& i : items) {
        switch (i.verdict) {
        case ItemVerdict::Pass:
            ++c.pass;
            break;
        case ItemVerdict::Fail:
            ++c.fail;
            break;
        case ItemVerdict::Warn:
            ++c.warn;
            break;
        case ItemVerdict::NotRun:
            ++c.not_run;
            break;
        }
    }
    return c;
}

bool write_file(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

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
    j["summary"] = {
        {"items", items.size()}, {"pass", c.pass}, {"fail", c.fail}, {"warn", c.warn}, {"not_run", c.not_run}};
    if (h.run) {
        j["connected"] = h.run->connected;
        j["duration_s"] = h.run->ended;
        j["steps"] = h.run->notes;
        j["frames"] = h.run->frames.size();
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Item& i : items) {
        nlohmann::ordered_json e;
        e["id"] = i.id;
        e["rule"] = i.rule;
        e["required"] = i.required;
        e["verdict"] = item_verdict_name(i.verdict);
        e["detail"] = i.detail;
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
    const Counts c = count(items);
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<testsuites>\n<testsuite name=\"acceptance " + esc(h.profile ? h.profile->name : h.profile_path) +
         "\" tests=\"" + std::to_string(items.size()) + "\" failures=\"" + std::to_string(c.fail) + "\" skipped=\"" +
         std::to_string(c.not_run) + "\" timestamp=\"" + esc(h.started) + "\">\n";
    for (const Item& i : items) {
        x += "  <testcase classname=\"acceptance." + esc(i.id.substr(0, i.id.find('.'))) + "\" name=\"" + esc(i.id) +
             "\">\n";
        const std::string message = esc(i.detail) + (i.required ? "" : " (advisory)");
        if (i.verdict == ItemVerdict::Fail) {
            // An advisory item that fails is reported, but as a warning a CI does not count.
            if (i.required) x += "    <failure message=\"" + message + "\">" + esc(i.rule) + "</failure>\n";
            else x += "    <system-out>advisory, failed: " + message + "</system-out>\n";
        } else if (i.verdict == ItemVerdict::NotRun) {
            x += "    <skipped message=\"" + message + "\"/>\n";
        } else if (i.verdict == ItemVerdict::Warn) {
            x += "    <system-out>warn: " + message + "</system-out>\n";
        }
        x += "  </testcase>\n";
    }
    x += "</testsuite>\n</testsuites>\n";
    return x;
}

std::string report_html(const ReportHeader& h, const std::vector<Item>& items) {
    const Counts c = count(items);
    const bool ok = accepted(items);
    auto both = [](const std::string& en, const std::string& zh) {
        return "<span lang=\"en\">" + esc(en) + "</span><span lang=\"zh\">" + esc(zh) + "</span>";
    };
    std::string s;
    s += "<!DOCTYPE html>\n<html lang=\"zh\"><head><meta charset=\"utf-8\">\n<title>HJ 212 acceptance report</title>\n";
    s += "<style>\n"
         "body{font-family:'WenQuanYi Zen Hei','Noto Sans CJK SC',sans-serif;margin:2em;color:#222}\n"
         "body.en [lang=zh],body.zh [lang=en]{display:none}\n"
         "table{border-collapse:collapse;width:100%}td,th{border:1px solid #bbb;padding:3px 6px;text-align:left;"
         "vertical-align:top;font-size:13px}\n"
         ".pass{background:#dfd}.fail{background:#fdd}.warn{background:#ffd}.notrun{background:#eee}\n"
         "pre{white-space:pre-wrap;word-break:break-all;margin:0;font-size:12px}\n"
         "details{margin:.6em 0}summary{cursor:pointer;font-weight:bold}\n"
         "@media print{button{display:none}details{page-break-inside:avoid}}\n"
         "</style></head>\n<body class=\"en\">\n";
    s +=
        "<button onclick=\"document.body.className=document.body.className=='en'?'zh':'en'\">中文 / English</button>\n";
    s += "<h1>" + both("HJ 212-2017 acceptance report", "HJ 212-2017 验收报告") + "</h1>\n";
    s += "<p>" + both("Profile", "配置文件") + ": " + esc(h.profile_path);
    if (h.profile)
        s += " &mdash; " + esc(h.profile->name) + " &mdash; ST=" + esc(h.profile->st) + " MN=" + esc(h.profile->mn);
    s += "<br>" + both("Started", "开始时间") + ": " + esc(h.started);
    if (h.run) s += "<br>" + both("Duration", "用时") + ": " + std::to_string(static_cast<int>(h.run->ended)) + " s";
    s += "<br><b>" + both(ok ? "Accepted" : "Not accepted", ok ? "验收通过" : "验收不通过") + "</b> (" +
         std::to_string(c.pass) + " pass, " + std::to_string(c.fail) + " fail, " + std::to_string(c.warn) + " warn, " +
         std::to_string(c.not_run) + " not run)</p>\n";
    s += "<h2>" + both("Summary", "汇总") + "</h2>\n<table id=\"summary\"><tr><th>" + both("Item", "项目") +
         "</th><th>" + both("Rule", "规则") + "</th><th>" + both("Required", "必需") + "</th><th>" +
         both("Verdict", "结论") + "</th></tr>\n";
    auto css = [](ItemVerdict v) {
        return v == ItemVerdict::Pass   ? "pass"
               : v == ItemVerdict::Fail ? "fail"
               : v == ItemVerdict::Warn ? "warn"
                                        : "notrun";
    };
    for (const Item& i : items) {
        const auto zh = rules_zh().find(i.id);
        s += "<tr class=\"" + std::string(css(i.verdict)) + "\"><td><a href=\"#" + esc(i.id) + "\">" + esc(i.id) +
             "</a></td><td>" + both(i.rule, zh != rules_zh().end() ? zh->second : i.rule) + "</td><td>" +
             both(i.required ? "required" : "advisory", i.required ? "必需" : "参考") + "</td><td>" +
             both(item_verdict_name(i.verdict), verdicts_zh().at(item_verdict_name(i.verdict))) + "</td></tr>\n";
    }
    s += "</table>\n<h2>" + both("Items", "各项") + "</h2>\n";
    for (const Item& i : items) {
        s += "<details id=\"" + esc(i.id) + "\"><summary class=\"" + css(i.verdict) + "\">" + esc(i.id) + ": " +
             both(item_verdict_name(i.verdict), verdicts_zh().at(item_verdict_name(i.verdict))) + "</summary>\n<p>" +
             esc(i.detail) + "</p>\n";
        if (!i.evidence.empty()) {
            s += "<table><tr><th>t (s)</th><th>" + both("Time", "时间") + "</th><th>" + both("From", "来自") +
                 "</th><th>" + both("Frame", "帧") + "</th><th>" + both("Note", "说明") + "</th></tr>\n";
            for (const Evidence& e : i.evidence) {
                char t[32];
                std::snprintf(t, sizeof t, "%.3f", e.t);
                s += "<tr><td>" + std::string(t) + "</td><td>" + esc(iso(e.wall)) + "</td><td>" +
                     both(e.from_station ? "station" : "platform", e.from_station ? "现场机" : "平台") +
                     "</td><td><pre>" + esc(e.frame) + "</pre>" +
                     (e.command.empty() ? "" : "<i>" + esc(e.command) + "</i>") + "</td><td>" + esc(e.note) +
                     "</td></tr>\n";
            }
            s += "</table>\n";
        }
        s += "</details>\n";
    }
    s += "</body></html>\n";
    return s;
}

bool write_reports(const std::string& dir, const ReportHeader& h, const std::vector<Item>& items, std::string& error) {
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot make the report folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    return write_file(dir + "/report.json", dump(report_json(h, items)) + "\n", error) &&
           write_file(dir + "/junit.xml", junit_xml(h, items), error) &&
           write_file(dir + "/report.html", report_html(h, items), error);
}

bool print_pdf(const std::string& dir, const std::string& browser, std::string& error) {
    char real[PATH_MAX];
    if (!::realpath(dir.c_str(), real)) {
        error = "cannot find " + dir;
        return false;
    }
    const std::string folder = real;
    const std::string program = browser.empty() ? "chromium" : browser;
    // The browser needs a profile folder it may write; a fresh one each time.
    const std::string command = "timeout 120 " + quoted(program) + " --headless --disable-gpu" +
                                (::geteuid() == 0 ? " --no-sandbox" : "") +
                                " --user-data-dir=" + quoted(folder + "/.chromium") +
                                " --no-pdf-header-footer --print-to-pdf=" + quoted(folder + "/report.pdf") + " " +
                                quoted("file://" + folder + "/report.html") + " >/dev/null 2>&1";
    const int rc = std::system(command.c_str());
    std::system(("rm -rf " + quoted(folder + "/.chromium")).c_str());
    std::ifstream pdf(folder + "/report.pdf", std::ios::binary | std::ios::ate);
    if (rc != 0 || !pdf || pdf.tellg() <= 0) {
        error = "could not print report.pdf with " + program;
        return false;
    }
    return true;
}

}  // namespace vantrel::platform::acceptance
