/*
 * Supplies the Chinese side of the report from fixed tables: rules by item id, verdicts by name,
 * figure labels by key, and free text by phrases. The first three are plain lookups. text_zh()
 * instead walks through an English message, replaces each phrase it knows and copies the rest, so
 * numbers, codes and field names come through unchanged. Nothing here fails on unknown input: it
 * yields an empty string for a rule and the given text otherwise. A message reworded where it is
 * written therefore turns up partly in English until phrases() is changed too.
 */
#include "tools/platform/acceptance/ReportZh.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>
#include <vector>

namespace vantrel::platform::acceptance {

namespace {

// The keys must match the item ids exactly. The table is built on the first call and shared from
// then on. In the text for frame.framing the backslashes are doubled so that the page shows the
// characters \r\n and not a line break.
const std::map<std::string, std::string>& rules() {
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

// English label, Chinese label.
const std::map<std::string, std::pair<std::string, std::string>>& figures() {
    // The English label is kept here as well because the key itself, such as worst_offset_s, is
    // not meant for display. Units belong in the label, since the table cells hold bare numbers.
    // The labels serve as row and as column headings; a key that is absent here is shown as it is.
    static const std::map<std::string, std::pair<std::string, std::string>> f = {
        {"received", {"received", "收到"}},
        {"expected", {"expected", "应收"}},
        {"ratio", {"ratio", "比例"}},
        {"uploads", {"uploads", "上传数"}},
        {"interval_s", {"interval (s)", "间隔（秒）"}},
        {"worst_offset_s", {"worst offset (s)", "最大偏差（秒）"}},
        {"records", {"records", "记录数"}},
        {"minutes", {"minutes", "分钟记录数"}},
        {"values_compared", {"values compared", "比较的值"}},
        {"median_rtd_gap_s", {"median real-time gap (s)", "实时数据间隔中位数（秒）"}},
        {"resends", {"resends", "重发次数"}},
        {"reconnect_s", {"reconnected after (s)", "重连用时（秒）"}},
        {"offset_s", {"time setting offset (s)", "校时偏移（秒）"}},
    };
    return f;
}

// The phrases the items write. At each place the longest that matches wins;
// one that begins with a space must be written with it, or a shorter one
// (" times") takes the place first.
const std::vector<std::pair<std::string, std::string>>& phrases() {
    // The order of the entries is free, because text_zh() sorts them by length. Spaces and
    // punctuation are part of a phrase: they are consumed with it, so the Chinese side has to
    // bring any space that should remain before or after a number. No entry may have an empty
    // English side, as its first character is read without a check and an empty match would not
    // move the scan forward.
    static const std::vector<std::pair<std::string, std::string>> table = {
        // Frames
        {"frames checked", "帧已检查"},
        {"frames break the rule", "帧违反规则"},
        {"frames, all whole", "帧，全部完整"},
        {"pieces were no valid frame", "段不是有效帧"},
        {"unfinished when the link closed", "连接关闭时未完成"},
        {"garbage: ", "乱码："},
        {"no QN", "没有 QN"},
        {"no MN", "没有 MN"},
        {" is not a real yyyyMMddHHmmsszzz", " 不是真实的 yyyyMMddHHmmsszzz"},
        {" is not a real yyyyMMddHHmmss", " 不是真实的 yyyyMMddHHmmss"},
        {" is not a real QN", " 不是真实的 QN"},
        {" characters", " 个字符"},
        {" is not the profiled ", " 不是配置的 "},
        {"(expected ", "（应为 "},
        {" or 91", " 或 91"},
        {" is not a number", " 不是数字"},
        {" has version ", " 的版本为 "},
        {" profiled", " 为配置值"},
        {"no CP=&&...&&", "没有 CP=&&...&&"},
        {"CP not closed by &&", "CP 未以 && 结束"},
        {" has no '='", " 没有 '='"},
        {" is not a field of the code table", " 不是编码表中的字段"},
        {" is not in the code table", " 不在编码表中"},
        {" is not a data flag of the list", " 不是标记表中的数据标记"},
        {", not GB18030", "，不是 GB18030"},
        {", text in GB18030", "，文本为 GB18030"},
        {", all ASCII", "，全部为 ASCII"},
        {"text in ", "文本编码 "},
        {"missing ", "缺少 "},
        {"no upload of", "没有上传"},
        {" incomplete", " 不完整"},
        // Schedule
        {"the run did not reach the schedule step", "运行未到达观察步骤"},
        {"fewer than two real-time uploads while watching", "观察期间实时数据上传少于两次"},
        {"gaps off by more than ", "个间隔偏差超过 "},
        {" s (worst ", " 秒（最大 "},
        {"upload before the gap", "间隔之前的上传"},
        {"came ", "到达于 "},
        {" s after the last, ", " 秒之后（距上一次），"},
        {" s after the end of its interval", " 秒之后（间隔结束后）"},
        {" s after the last record's, ", " 秒之后（距上一条记录），"},
        {"no minute upload while watching", "观察期间没有分钟数据上传"},
        {"no minute record of the set interval while watching", "观察期间没有所设间隔的分钟记录"},
        {"minute records, ", "条分钟记录，"},
        {"DataTime is not on a boundary of the interval", "DataTime 不在间隔边界上"},
        {"no DataTime", "没有 DataTime"},
        {"the run did not reach the interval step", "运行未到达间隔设置步骤"},
        {"not carried out (ExeRtn ", "未执行（ExeRtn "},
        {" read back as ", " 读回为 "},
        {" read back", " 读回"},
        {"set, read back and in effect", "已设置、读回并生效"},
        {"real-time uploads every ", "实时数据上传间隔 "},
        {"too few real-time uploads to see the interval", "实时数据上传太少，无法判断间隔"},
        {"uploads, ", "次上传，"},
        {" s set", " 秒为设定值"},
        {" s expected", " 秒为应有值"},
        // History and statistics
        {"the run did not ask for hour data", "运行未请求小时数据"},
        {"the run did not ask for day data", "运行未请求日数据"},
        {"the station holds no hour record yet", "现场机尚未保存小时记录"},
        {"the station holds no day record yet", "现场机尚未保存日记录"},
        {"(ExeRtn 100 for ", "（ExeRtn 100，请求 "},
        {"hour records given", "条小时记录"},
        {"day records given", "条日记录"},
        {"the hour history request got no result", "小时历史数据请求没有结果"},
        {"the day history request got no result", "日历史数据请求没有结果"},
        {"hour record", "小时记录"},
        {"day record", "日记录"},
        {"averages checked, ", "个均值已检查，"},
        {" outside ", " 超出 "},
        {" outside", " 个超出范围"},
        {"no record with Avg, Min and Max came", "没有收到含 Avg、Min、Max 的记录"},
        {"no hour record to compare with its minutes", "没有可与其分钟数据比较的小时记录"},
        {"the station gave no minute data for the hour", "现场机未给出该小时的分钟数据"},
        {"the hour record has no Min, Max or Cou", "小时记录没有 Min、Max 或 Cou"},
        {"values of the hour match its ", "个小时值与其 "},
        {" minutes", " 条分钟数据一致"},
        {" but its minutes give ", "，但其分钟数据得出 "},
        {" has no minute values", " 没有分钟值"},
        {"the hour", "该小时"},
        {"a minute of it", "其中一条分钟数据"},
        {"records checked, ", "条记录已检查，"},
        {" wrong", " 条有误"},
        {"no minute, hour or day record came", "没有收到分钟、小时或日记录"},
        {" has a Cou but no discharge", " 有 Cou 但没有排放量"},
        {" has no Cou", " 没有 Cou"},
        // Dialogue
        {"the run did not reach the request step", "运行未到达请求步骤"},
        {"the profile names no request", "配置文件没有列出请求"},
        {"requests answered", "个请求已应答"},
        {": request answer", "：请求应答"},
        {": its data", "：其数据"},
        {": execution result", "：执行结果"},
        {"9011 after ", "9011 用时 "},
        {"9012 after ", "9012 用时 "},
        {" data with QN ", " 数据，QN "},
        {"no 9011 with QN ", "没有 9011，QN "},
        {"no 9012 with QN ", "没有 9012，QN "},
        {"the run did not reach the refusal step", "运行未到达拒绝步骤"},
        {"refused with QnRtn=", "已拒绝，QnRtn="},
        {"carried out although refused", "虽被拒绝仍执行"},
        {"carried out: ", "已执行："},
        {" with its QN", "（使用其 QN）"},
        {" expected", " 为应有值"},
        {"answer to a request with a bad CRC", "对 CRC 错误请求的应答"},
        {"answer to ", "应答："},
        {"the run did not reach the time setting", "运行未到达校时步骤"},
        {"the time setting was not carried out (ExeRtn ", "校时未执行（ExeRtn "},
        {"no upload came after the time setting", "校时后没有上传"},
        {" times checked, ", " 次时间已检查，"},
        {" s off the set time", " 秒偏离所设时间"},
        {" follows the set time", " 跟随所设时间"},
        // Resends
        {"the run did not reach the resend step", "运行未到达重发步骤"},
        {"the withheld upload was not seen", "未见到被扣下应答的上传"},
        {"upload left without its 9014", "未回 9014 的上传"},
        {"sent again after its 9014", "收到 9014 后仍重发"},
        {"sent again after ", "重发，间隔 "},
        {"resent after ", "重发间隔 "},
        {", time-out ", "，超时 "},
        {"a resend differs from the upload", "重发内容与原上传不同"},
        {"not sent again with QN ", "未以原 QN 重发："},
        {"the same data under a new QN", "以新 QN 发送的相同数据"},
        {" sent again ", " 重发 "},
        {" retries set", " 为设定的重发次数"},
        {"resends with the same QN", "次以相同 QN 重发"},
        {"no resend in the ", "在 "},
        {" s after the 9014", " 秒内（9014 之后）没有重发"},
        {"resends after the 9014", "次在 9014 之后重发"},
        {"before its 9014", "在其 9014 之前"},
        // Robustness
        {"the run did not reach the reconnect step", "运行未到达重连步骤"},
        {"the station did not connect again", "现场机没有重新连接"},
        {"reconnected after ", "重新连接用时 "},
        {" s and uploading", " 秒，并继续上传"},
        {" s but no upload followed", " 秒，但之后没有上传"},
        {"upload after reconnecting", "重连后的上传"},
        {"the run did not reach the robustness step", "运行未到达健壮性步骤"},
        {"answered as a whole request", "作为完整请求得到应答"},
        {" with a refusal", " 以拒绝应答"},
        {"answered ", "应答 "},
        {"no answer with QN ", "没有应答，QN "},
        {"the station answered a request with a bad CRC", "现场机应答了 CRC 错误的请求"},
        {"not answered; the station went on", "未应答；现场机继续工作"},
        {"the station sent nothing after it", "此后现场机没有发送任何内容"},
        // Completeness, and the run
        {" received ", " 收到 "},
        {", expected ", "，应收 "},
        {"no station connected", "没有现场机连接"},
        {"required, not run: ", "必需项目未执行："},
        {"advisory, failed: ", "参考项目不通过："},
        {"advisory", "参考"},
        // Words and units between the values
        {" times, ", " 次，"},
        {" times", " 次"},
        {" of ", " / "},
        {" off", " 个偏差"},
        {" is ", " 为 "},
        {" has ", " 有 "},
        {"item ", "项 "},
        {"no ", "没有 "},
        {" s", " 秒"},
        {"; ", "；"},
        {";", "；"},
        {", ", "，"},
    };
    return table;
}

// The cast is needed because isalpha() is undefined for negative values, which a plain char can
// hold for the bytes of UTF-8 text.
bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Whether phrase stands at `at` in text as words: a phrase that begins or
// ends with a letter does not begin or end inside a word.
bool matches_at(const std::string& text, std::size_t at, const std::string& phrase) {
    // compare() clips to what is left of the text, so a phrase longer than the rest is simply
    // unequal and nothing is read past the end.
    if (text.compare(at, phrase.size(), phrase) != 0) return false;
    // Keeps "came " from matching inside "became ", where a letter stands just before it. The test
    // applies only if the phrase itself begins with a letter; one that begins with a space or
    // punctuation already marks its own boundary.
    if (letter(phrase.front()) && at > 0 && letter(text[at - 1])) return false;
    const std::size_t end = at + phrase.size();
    // Keeps " s" from taking the start of " station", while in "12 s, " the comma after it lets it
    // match. Digits and the end of the text count as boundaries too.
    if (letter(phrase.back()) && end < text.size() && letter(text[end])) return false;
    return true;
}

}  // namespace

// The empty result tells the caller that there is no translation; report_html() then repeats the
// English rule.
std::string rule_zh(const std::string& id) {
    const auto it = rules().find(id);
    return it == rules().end() ? std::string() : it->second;
}

std::string verdict_zh(const std::string& verdict) {
    // The keys are the names as displayed, so it is "not run" with a space here, unlike the class
    // notrun in the page's stylesheet.
    static const std::map<std::string, std::string> zh = {
        {"pass", "通过"}, {"fail", "不通过"}, {"warn", "警告"}, {"not run", "未执行"}};
    const auto it = zh.find(verdict);
    return it == zh.end() ? verdict : it->second;
}

// Returns the key itself for an unknown figure, whichever language is asked for.
std::string figure_label(const std::string& key, bool zh) {
    const auto it = figures().find(key);
    if (it == figures().end()) return key;
    return zh ? it->second.second : it->second.first;
}

// Scans from left to right and never goes back, so translated text is not translated again. For
// "resent after 12 s, time-out 10 s" it replaces "resent after ", copies 12, replaces " s" and ",
// time-out ", copies 10 and replaces the last " s", giving "重发间隔 12 秒，超时 10 秒".
std::string text_zh(const std::string& en) {
    // Phrases by their first byte; at each place the longest that matches.
    static const std::map<char, std::vector<const std::pair<std::string, std::string>*>> by_first = [] {
        // Built once, on the first call. It holds pointers into the table of phrases(), which stay
        // valid because that table is static and never changed.
        std::map<char, std::vector<const std::pair<std::string, std::string>*>> m;
        for (const auto& p : phrases()) m[p.first.front()].push_back(&p);
        // Longest first, so " s after the 9014" is tried before " s". Two phrases of equal length
        // can match at the same place only if they are the same text, so ties matter just for a
        // duplicate entry, where the stable sort keeps the one listed first.
        for (auto& entry : m)
            std::stable_sort(entry.second.begin(), entry.second.end(),
                             [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });
        return m;
    }();
    std::string out;
    // Only a guess at the final size to save reallocations; the string can still grow beyond it.
    out.reserve(en.size() * 2);
    std::size_t i = 0;
    while (i < en.size()) {
        // A character that begins no phrase has no list and goes straight to being copied.
        const auto candidates = by_first.find(en[i]);
        const std::pair<std::string, std::string>* hit = nullptr;
        if (candidates != by_first.end())
            for (const auto* p : candidates->second)
                if (matches_at(en, i, p->first)) {
                    // The list is sorted by length, so the first match is the longest and the
                    // search can stop.
                    hit = p;
                    break;
                }
        if (hit) {
            out += hit->second;
            // Moves on by the length of the English phrase, not of its translation, since i is a
            // position in the source text.
            i += hit->first.size();
        } else {
            // Copies a single byte. Text already in UTF-8 survives this, because every phrase
            // begins with an ASCII character and so none can start in the middle of a multi-byte
            // character.
            out += en[i++];
        }
    }
    return out;
}

}  // namespace vantrel::platform::acceptance
