/*
 * Judges a finished run against its profile, after the fact and from the recorded frames alone.
 * Building a Judge sorts the frames into lists; all() then walks a table of rules, and each rule's
 * method reads those lists, or the frames found under a request's QN, and leaves a verdict, a
 * detail line, evidence and sometimes figures in its item. A rule whose step the run did not
 * reach, or that found nothing to compare, usually ends as not run, which is kept apart from a
 * failure. accepted() then reduces the items to one answer.
 */
#include "tools/platform/acceptance/Items.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <set>

#include "tools/common/CodeTable.h"
#include "tools/common/EventClock.h"
#include "tools/common/FieldWarnings.h"
#include "tools/common/ItemKey.h"
#include "tools/common/TextDecode.h"
#include "tools/platform/acceptance/Exchange.h"
#include "tools/platform/acceptance/Values.h"
#include "tools/platform/dialogue/RequestCatalog.h"

namespace vantrel::platform::acceptance {

namespace {

// The minute (2051), hour (2061) and day (2031) records, which the statistics rules read from
// _records wherever they came from: an upload, a resend or a history answer.
const std::set<std::string> kRecordCns = {"2051", "2061", "2031"};
// Frames with these CNs are replies to a request or notification. They do not count as the
// station's own uploads, and they may carry ST 91 in place of the profiled ST.
const std::set<std::string> kAnswerCns = {"9011", "9012", "9013", "9014"};

// Copies what the report shows of a frame, so that an item does not point into the run. Line ends
// are cut from the copy, and text goes through display_text, since a frame may hold bytes that are
// not ASCII. The command name stays unset when the code table does not know the CN.
Evidence evidence(const Frame& f, const std::string& note) {
    std::string bytes = f.bytes;
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    Evidence e;
    e.t = f.t;
    e.wall = f.wall;
    e.from_station = f.from_station;
    e.frame = common::display_text(bytes);
    e.note = note;
    for (const auto& [key, value] : f.seg.fields) e.fields[key] = common::display_text(value);
    for (const auto& [key, value] : f.seg.cp) e.cp[key] = common::display_text(value);
    if (const common::CodeEntry* cn = common::CodeTable::builtin().find(common::Kind::Cn, f.text("CN")))
        e.command = cn->name_en;
    return e;
}

// Findings past kMaxEvidence are dropped without a word. The checks therefore count their faults
// in variables of their own and must not take the size of the evidence for the number of faults.
void add(Item& item, const Frame& f, const std::string& note) {
    if (item.evidence.size() < kMaxEvidence) item.evidence.push_back(evidence(f, note));
}

// Replaces whatever verdict and detail the item had. Checks that want another detail, such as
// text() and value_format(), change it after this call.
void verdict(Item& item, bool pass, const std::string& detail) {
    item.verdict = pass ? ItemVerdict::Pass : ItemVerdict::Fail;
    item.detail = detail;
}

// For a rule that had nothing to judge. It is no failure in the report, but a required item left
// like this still keeps accepted() from returning true.
void not_run(Item& item, const std::string& why) {
    item.verdict = ItemVerdict::NotRun;
    item.detail = why;
}

// Leaves out untouched when it returns false, for a null text as for one that is no decimal
// number. The form is tested first because strtod by itself would read "12abc" as 12.
bool number(const std::string* text, double& out) {
    if (!text || !common::is_decimal_number(*text)) return false;
    out = std::strtod(text->c_str(), nullptr);
    return true;
}

// Used for the detail texts, not for comparing values. snprintf cuts a text that does not fit into
// the 64 bytes, so it cannot write past the buffer.
std::string fixed(double v, int decimals = 2) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// At least one digit must follow: SB1 and SB12 are devices, SB and SBx are not.
bool is_device(const std::string& code) {
    // SB1, SB2, ...: a treatment device, named by the station.
    return code.size() > 2 && code.compare(0, 2, "SB") == 0 &&
           std::all_of(code.begin() + 2, code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The letter i and exactly five digits.
bool is_info_code(const std::string& code) {
    return code.size() == 6 && code[0] == 'i' &&
           std::all_of(code.begin() + 1, code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keeps references to the profile and the run and pointers to the run's frames, so both must
// outlive it and the frames must not move. The lists are filled once by the constructor; the rule
// methods share them and write to the item they are given.
class Judge {
public:
    // The QNs of the platform's requests must be in _ours before the frames are sorted, because
    // that is how a station frame is told from an answer. One valid frame can land in several
    // lists: a first minute upload that asks for an answer is in _station, _own, _uploads and
    // _records.
    Judge(const Profile& p, const Run& r) : _p(p), _r(r), _codes(common::CodeTable::builtin()) {
        std::set<std::string>& ours = _ours;
        for (const Sent& s : r.sent) ours.insert(s.qn);
        for (const Frame& f : r.frames) {
            if (!f.from_station) continue;
            if (!f.valid) {
                // A frame that could not be read whole ends here, so that it is a fault of
                // frame.framing and not of each rule that walks _station as well.
                _invalid.push_back(&f);
                continue;
            }
            _station.push_back(&f);
            const std::string cn = f.text("CN");
            const std::string qn = f.text("QN");
            // An upload may carry a request's QN by chance of the two clocks:
            // asking for an answer, it is the station's own all the same.
            if (!kAnswerCns.count(cn) && (std::atol(f.text("Flag").c_str()) & 1) != 0 &&
                _first_sends.insert(qn + " " + cn).second)
                _own.push_back(&f);
            // _uploads holds the kinds the profile lists, without frames under a request's QN.
            // That also leaves out an upload that shares such a QN by chance; _own still has it,
            // since it goes by the Flag and not by the QN.
            if (!ours.count(qn) && !kAnswerCns.count(cn) && _p.uploads.count(cn)) {
                // The first send of each QN is the upload; the rest are resends.
                if (_seen.insert(qn).second) _uploads.push_back(&f);
            }
            // No test for resends or history answers here, so the same record can be in the list
            // more than once.
            if (kRecordCns.count(cn)) _records.push_back(&f);
        }
    }

    std::vector<Item> all() {
        // Must come before the table runs: judged_period() compares against _set_wall, and
        // stats.amount and stats.rtd depend on it.
        _set_wall = set_wall();
        std::vector<Item> items;
        using Fn = void (Judge::*)(Item&);
        // The items come out in the order of this table. The id is also what the profile's list of
        // required items is matched against, so renaming one here changes which items count.
        const std::vector<std::tuple<const char*, const char*, Fn>> table = {
            {"frame.framing",
             "Every frame from the station has the length it declares, a correct CRC and ends in \\r\\n.",
             &Judge::framing},
            {"frame.qn", "Every frame's QN is yyyyMMddHHmmsszzz and names a real time.", &Judge::qn},
            {"frame.mn", "Every frame's MN has 24 characters and is the profiled station's.", &Judge::mn},
            {"frame.st_flag",
             "Every frame has the profiled ST (91 for answers) and the Flag's version bits as profiled.",
             &Judge::st_flag},
            {"frame.cp", "Every frame carries its parameters as CP=&&...&& with every item written key=value.",
             &Judge::cp},
            {"frame.names", "Every field name is one the code table knows.", &Judge::names},
            {"frame.types", "Every value is of its field's data type in the code table.", &Judge::types},
            {"frame.flags", "Every data flag is one of the standard's list.", &Judge::flags},
            {"frame.text", "Text outside ASCII is GB18030.", &Judge::text},
            {"frame.datatime", "No DataTime is ahead of the station's clock (the QN of its frame).", &Judge::data_time},
            {"uploads.fields", "Every upload carries each profiled factor with each profiled field of its data kind.",
             &Judge::upload_fields},
            {"uploads.qn", "A QN names one upload: a frame under it again is a resend with the same data.",
             &Judge::upload_qn},
            {"values.format",
             "Every concentration is printed within its factor's data format: at most n integer digits and m "
             "decimals for Nn.m.",
             &Judge::value_format},
            {"schedule.rtd", "Real-time data comes every interval, each gap within the tolerance.", &Judge::rtd},
            {"schedule.minute", "Minute data comes at each boundary of the minute interval, stamped with it.",
             &Judge::minute},
            {"schedule.intervals", "The intervals set by 1062 and 1064 take effect and are read back by 1061 and 1063.",
             &Judge::intervals},
            {"history.hour", "Hour data (2061) is given for the past range the station holds.", &Judge::history_hour},
            {"history.day", "Day data (2031) is given for the past range the station holds.", &Judge::history_day},
            {"history.range",
             "A history answer holds the records within BeginTime..EndTime, every one the station holds there and "
             "none outside.",
             &Judge::history_range},
            {"history.packets", "The packets of a history answer carry PNUM, their count, and each PNO 1..PNUM once.",
             &Judge::packets},
            {"stats.avg", "In every minute, hour and day record Avg lies within Min and Max.", &Judge::avg},
            {"stats.hour", "An hour's Min, Max and Cou are the minimum, maximum and sum of that hour's minute data.",
             &Judge::hour},
            {"stats.day", "A day's Min, Max and Cou are the minimum, maximum and sum of its hours.", &Judge::day},
            {"stats.cou", "Cou is given for exactly the factors that have a discharge amount.", &Judge::cou},
            {"stats.amount",
             "A minute's flow Cou is its Avg times the period, a pollutant's its Avg times the flow's Cou, in the "
             "standard's units.",
             &Judge::amount},
            {"stats.rtd", "Every real-time value lies within its minute's Min..Max.", &Judge::rtd_range},
            {"dialogue.requests",
             "Every profiled request is answered in time: 9011 QnRtn=1 with its QN, its data with that QN, 9012 "
             "ExeRtn=1.",
             &Judge::requests},
            {"dialogue.order", "Every request is answered in the order 9011, its data, 9012.", &Judge::order},
            {"dialogue.subject", "A data answer is of what was asked: the request's PolId and InfoId.",
             &Judge::subject},
            {"dialogue.notify",
             "A notification (2012, 2022) gets one 9013 and nothing else; the station's 1013 ends with the "
             "platform's 9013.",
             &Judge::notify},
            {"dialogue.pause", "Uploads stop after 2012 and 2022 and start again after 2011 and 2021.", &Judge::paused},
            {"dialogue.ranges",
             "Settings outside the standard's ranges are refused with ExeRtn=3 and leave the value as it was.",
             &Judge::ranges},
            {"dialogue.pw", "A request with a wrong PW is refused with QnRtn=3 and not carried out.", &Judge::wrong_pw},
            {"dialogue.mn", "A request with a wrong MN is refused with QnRtn=4 and not carried out.", &Judge::wrong_mn},
            {"dialogue.time", "After a time setting (1012) the station's QN and DataTime follow the set time.",
             &Judge::time},
            {"resend.retry",
             "An upload without its 9014 is sent again with the same QN after the time-out, no more than the retries.",
             &Judge::retry},
            {"resend.stop", "A 9014 stops the resends of its upload.", &Judge::stop},
            {"robust.reconnect", "The station reconnects after the platform closes the link and goes on uploading.",
             &Judge::reconnect},
            {"robust.split", "A request written in pieces is answered as a whole one.", &Judge::split},
            {"robust.garbage", "Garbage between frames does not keep the next request from its answer.",
             &Judge::garbage},
            {"robust.badcrc", "A request with a bad CRC is not answered and the station goes on.", &Judge::badcrc},
            {"completeness", "Uploads received against uploads expected per data kind over the run.",
             &Judge::completeness},
        };
        // Without a station the rules are not called at all, so they need not allow for a run
        // without any connection. Completeness is called all the same and tests the connection
        // itself, with the same result.
        for (const auto& [id, rule, fn] : table) {
            Item item;
            item.id = id;
            item.rule = rule;
            item.required = _p.is_required(id);
            if (!_r.connected && std::string(id) != "completeness") {
                not_run(item, "no station connected");
            } else {
                (this->*fn)(item);
            }
            items.push_back(std::move(item));
        }
        return items;
    }

private:
    // Runs check over every valid station frame; fails on the first findings.
    void each_frame(Item& item, const std::function<std::string(const Frame&)>& check) {
        // The check returns the problem as text, or an empty string for a good frame. The count
        // goes on after the evidence is full, so the detail gives the true number of bad frames.
        // If no valid frame came, the rule passes with "0 frames checked".
        int bad = 0;
        for (const Frame* f : _station) {
            const std::string problem = check(*f);
            if (!problem.empty()) {
                ++bad;
                add(item, *f, problem);
            }
        }
        verdict(item, bad == 0,
                bad == 0 ? std::to_string(_station.size()) + " frames checked"
                         : std::to_string(bad) + " of " + std::to_string(_station.size()) + " frames break the rule");
    }

    // Applies the check to the header fields and to the CP items alike. The problems of one frame
    // are joined with "; ", so that a frame with three bad values is one bad frame and one piece
    // of evidence.
    void each_item(Item& item, const std::function<std::string(const std::string&, const std::string&)>& check) {
        each_frame(item, [&](const Frame& f) {
            std::string problems;
            for (const auto* items : {&f.seg.fields, &f.seg.cp})
                for (const auto& [key, value] : *items) {
                    const std::string p = check(key, value);
                    if (!p.empty()) problems += (problems.empty() ? "" : "; ") + p;
                }
            return problems;
        });
    }

    // Looks at _invalid and not at _station; each piece of evidence carries the problem noted on
    // the frame when it was recorded.
    void framing(Item& item) {
        for (const Frame* f : _invalid) add(item, *f, f->problem);
        verdict(item, _invalid.empty(),
                _invalid.empty() ? std::to_string(_station.size()) + " frames, all whole"
                                 : std::to_string(_invalid.size()) + " pieces were no valid frame");
    }

    // The length is tested as well as the time, because is_real_time is also used on the 14 digits
    // of a DataTime and the milliseconds must be present here.
    void qn(Item& item) {
        each_frame(item, [](const Frame& f) -> std::string {
            const std::string* q = f.field("QN");
            if (!q) return "no QN";
            if (q->size() != 17 || !common::is_real_time(*q)) return "QN " + *q + " is not a real yyyyMMddHHmmsszzz";
            return "";
        });
    }

    // The length comes first so that a cut or padded MN is reported with its number of characters
    // and not merely as a different one.
    void mn(Item& item) {
        each_frame(item, [this](const Frame& f) -> std::string {
            const std::string* m = f.field("MN");
            if (!m) return "no MN";
            if (m->size() != 24) return "MN " + *m + " has " + std::to_string(m->size()) + " characters";
            if (*m != _p.mn) return "MN " + *m + " is not the profiled " + _p.mn;
            return "";
        });
    }

    // An answer may have ST 91 or the profiled ST, other frames only the profiled one. A frame
    // without a Flag passes: the version can be judged only where it is given.
    void st_flag(Item& item) {
        each_frame(item, [this](const Frame& f) -> std::string {
            const std::string st = f.text("ST");
            const bool answer = kAnswerCns.count(f.text("CN")) > 0;
            if (st != _p.st && !(answer && st == "91"))
                return "ST " + st + " (expected " + _p.st + (answer ? " or 91" : "") + ")";
            const std::string* flag = f.field("Flag");
            if (!flag) return "";
            // At most three digits, which also keeps the number well within what atoi can return.
            if (flag->empty() || flag->size() > 3 || !std::all_of(flag->begin(), flag->end(), ::isdigit))
                return "Flag " + *flag + " is not a number";
            // The two lowest bits are not part of the version and are shifted out: Flag 4 and Flag
            // 5 both give version 1, Flag 9 gives version 2.
            const int version = std::atoi(flag->c_str()) >> 2;
            if (version != _p.flag_version)
                return "Flag " + *flag + " has version " + std::to_string(version) + ", " +
                       std::to_string(_p.flag_version) + " profiled";
            return "";
        });
    }

    // The tests go from the outside in, and the first that fails is the one reported: no CP at
    // all, a CP that is not closed, then an item without '='. Of several such items the first is
    // named.
    void cp(Item& item) {
        each_frame(item, [](const Frame& f) -> std::string {
            if (!f.seg.has_cp) return "no CP=&&...&&";
            if (!f.seg.cp_terminated) return "CP not closed by &&";
            if (!f.seg.bare.empty()) return "item " + f.seg.bare.front() + " has no '='";
            return "";
        });
    }

    // A key without a suffix must be in the code table as a whole. A key like X-Avg is judged in
    // two halves, X as a code and Avg as a suffix, so that the text can say which half is unknown.
    void names(Item& item) {
        each_item(item, [this](const std::string& key, const std::string&) -> std::string {
            const common::ItemName n = _codes.describe(key);
            if (n.suffix.empty()) {
                // The standard's table writes Ctime, its own examples CTime.
                if (!n.code_entry && key == "CTime" && _codes.find(common::Kind::Field, "Ctime")) return "";
                return n.code_entry ? "" : key + " is not a field of the code table";
            }
            // Device and information codes are accepted by their pattern, without an entry in the
            // table. Their suffix must still be a known one.
            const bool code_known = n.code_entry || is_device(n.code) || is_info_code(n.code);
            if (!code_known) return key + ": " + n.code + " is not in the code table";
            if (!n.suffix_entry) return key + ": -" + n.suffix + " is not in the code table";
            return "";
        });
    }

    // With a suffix it is the suffix that sets the type: X-Avg has the type of Avg, whatever X is.
    // An unknown name gives an empty type, which types() and flags() let pass, because frame.names
    // already reports it.
    std::string type_of(const std::string& key) const {
        const common::ItemName n = _codes.describe(key);
        if (n.suffix.empty()) return n.code_entry ? n.code_entry->type : std::string();
        return n.suffix_entry ? n.suffix_entry->type : std::string();
    }

    void types(Item& item) {
        each_item(item, [this](const std::string& key, const std::string& value) -> std::string {
            if (key == "QN") return "";  // an item of its own
            const std::string type = type_of(key);
            // The type datetime needs 14 digits and the type qn 17. Both lengths are tested here
            // because is_real_time is asked about either.
            if (type == "datetime" && (value.size() != 14 || !common::is_real_time(value)))
                return key + "=" + value + " is not a real yyyyMMddHHmmss";
            if (type == "qn" && (value.size() != 17 || !common::is_real_time(value)))
                return key + "=" + value + " is not a real QN";
            if (type == "number" && !common::is_decimal_number(value)) return key + "=" + value + " is not a number";
            return "";
        });
    }

    // Only keys whose type is "flag" are looked at, and the value itself is looked up as a code of
    // that kind.
    void flags(Item& item) {
        each_item(item, [this](const std::string& key, const std::string& value) -> std::string {
            if (type_of(key) != "flag") return "";
            return _codes.find(common::Kind::Flag, value) ? "" : key + "=" + value + " is not a data flag of the list";
        });
    }

    // Non-ASCII text is found by the high bit, which no ASCII byte has. A frame without such a
    // byte passes at once; the others must be recognised as GB18030 by the decoder, which is given
    // the bytes of the whole frame.
    void text(Item& item) {
        int non_ascii = 0;
        each_frame(item, [&non_ascii](const Frame& f) -> std::string {
            if (std::none_of(f.bytes.begin(), f.bytes.end(), [](char c) { return (c & 0x80) != 0; })) return "";
            ++non_ascii;
            const common::Decoded d = common::decode(f.bytes);
            if (d.encoding == common::Encoding::Gb18030) return "";
            return std::string("text in ") + common::encoding_name(d.encoding) + ", not GB18030";
        });
        // Has to follow each_frame, which sets the verdict and the detail. The addition is made
        // only to a pass, so that a failure keeps its count of bad frames.
        if (item.verdict == ItemVerdict::Pass) item.detail += non_ascii ? ", text in GB18030" : ", all ASCII";
    }

    // The profiled fields a record of kind cn misses.
    std::string missing_fields(const Frame& f, const UploadKind& kind) const {
        // Builds the names to look for as factor-field, separated by spaces in the result. A Cou
        // is asked only of factors with a discharge: with factors A and B, fields Avg and Cou, and
        // a discharge for A alone, the record needs A-Avg, A-Cou and B-Avg.
        std::string missing;
        if (!f.cp("DataTime")) missing = "DataTime";
        for (const std::string& factor : kind.factors)
            for (const std::string& field : kind.fields) {
                if (field == "Cou" && !_p.has_discharge(factor)) continue;
                if (!f.cp(factor + "-" + field)) missing += (missing.empty() ? "" : " ") + factor + "-" + field;
            }
        return missing;
    }

    // Walks _station and not _uploads, so that resends and history answers of a profiled kind are
    // held to the same fields. Frames of such a kind without a DataTime are passed over and do not
    // count as records.
    void upload_fields(Item& item) {
        int bad = 0, checked = 0;
        std::set<std::string> kinds;
        for (const Frame* f : _station) {
            auto it = _p.uploads.find(f->text("CN"));
            if (it == _p.uploads.end() || !f->cp("DataTime")) continue;
            ++checked;
            kinds.insert(it->first);
            const std::string missing = missing_fields(*f, it->second);
            if (!missing.empty()) {
                ++bad;
                add(item, *f, "missing " + missing);
            }
        }
        // A profiled kind of which no record came fails the rule before the incomplete records are
        // counted. Hour and day records (2061 and 2031) are exempt, so their absence alone is no
        // failure.
        std::string absent;
        for (const auto& [cn, kind] : _p.uploads)
            if (!kinds.count(cn) && cn != "2031" && cn != "2061") absent += " " + cn;
        if (!absent.empty()) {
            verdict(item, false, "no upload of" + absent);
            return;
        }
        verdict(item, bad == 0, std::to_string(checked) + " records checked, " + std::to_string(bad) + " incomplete");
    }

    // The limits are times of arrival, both included, and not DataTimes. As _uploads holds first
    // sends only, a resend does not split a gap between two uploads.
    std::vector<const Frame*> uploads_in(const std::string& cn, double from, double to) const {
        std::vector<const Frame*> out;
        for (const Frame* f : _uploads)
            if (f->text("CN") == cn && f->t >= from && f->t <= to) out.push_back(f);
        return out;
    }

    // Measures the gaps between arrivals within the watched time; two uploads are the least that
    // make one gap. One late upload usually shows twice: arrivals at 0, 30, 65 and 90 s with a
    // period of 30 s give gaps of 30, 35 and 25 s, so a tolerance of 2 s counts two bad gaps with
    // a worst offset of 5 s.
    void rtd(Item& item) {
        if (_r.observe_from < 0) return not_run(item, "the run did not reach the schedule step");
        const auto ups = uploads_in("2011", _r.observe_from, _r.observe_to);
        if (ups.size() < 2) return verdict(item, false, "fewer than two real-time uploads while watching");
        const double period = _p.rtd_period();
        int bad = 0;
        double worst = 0;
        for (std::size_t i = 1; i < ups.size(); ++i) {
            const double gap = ups[i]->t - ups[i - 1]->t;
            worst = std::max(worst, std::fabs(gap - period));
            if (std::fabs(gap - period) > _p.rtd_s) {
                ++bad;
                // Both ends of the gap are kept as evidence, since the later frame alone does not
                // show the gap.
                add(item, *ups[i - 1], "upload before the gap");
                add(item, *ups[i], "came " + fixed(gap) + " s after the last, " + fixed(period) + " s expected");
            }
        }
        item.figures["uploads"] = ups.size();
        item.figures["interval_s"] = period;
        item.figures["worst_offset_s"] = worst;
        verdict(item, bad == 0,
                std::to_string(ups.size()) + " uploads, " + std::to_string(bad) + " gaps off by more than " +
                    fixed(_p.rtd_s) + " s (worst " + fixed(worst) + " s)");
    }

    // Seconds of local time since midnight of 1970-01-01 local, so that
    // boundaries fall where the station's do.
    static double local_seconds(double epoch) {
        // The offset from UTC is looked up for the whole second and added to the full value, so
        // fractions survive. In a zone 5.5 hours ahead, local 10:00 is 1800 s past a full hour of
        // epoch time; adding 19800 s makes the remainder by 3600 zero, as the boundary test in
        // minute() needs.
        const std::time_t t = static_cast<std::time_t>(std::floor(epoch));
        std::tm tm{};
        localtime_r(&t, &tm);
        return epoch + static_cast<double>(tm.tm_gmtoff);
    }

    // Judges each minute upload by three tests, of which the first that fails is reported: its
    // DataTime lies on a boundary of the interval, it follows the last record by one interval, and
    // it arrived when that interval ended.
    void minute(Item& item) {
        if (_r.observe_from < 0) return not_run(item, "the run did not reach the schedule step");
        const auto ups = uploads_in("2051", _r.observe_from, _r.observe_to);
        const double span = _p.minute_period();
        if (ups.empty()) return verdict(item, false, "no minute upload while watching");
        // A period that began before the new interval was set keeps its old length.
        double set_wall = 0;
        // The later answer overwrites the earlier one, so the last setting counts. With no setting
        // it stays 0 and no record is left out.
        for (const Sent* s : _r.all_sent("interval"))
            if (s->cn == "1064")
                for (const Frame* a : _r.answers(s->qn, "9012")) set_wall = a->wall;
        int bad = 0, checked = 0;
        double last = -1;
        for (const Frame* f : ups) {
            double dt = 0;
            if (!f->cp("DataTime") || !common::parse_local_time(*f->cp("DataTime"), dt)) {
                ++bad;
                add(item, *f, "no DataTime");
                continue;
            }
            // Skipped before last is updated, so the first judged record is not compared with one
            // of the old interval.
            if (dt <= set_wall) continue;
            ++checked;
            const double off = std::fmod(local_seconds(dt), span);
            // DataTime is the start of the period, so the record is due at its end: one stamped
            // 12:00:00 with a span of 60 s is due at 12:01:00, and arriving at 12:01:03 it is 3 s
            // late. A negative value means early, and fabs holds it to the same tolerance.
            const double late = f->wall - (dt + span);
            std::string problem;
            // The distance to the nearest boundary on either side: with a span of 60 s, a
            // remainder of 59.8 is 0.2 s before a boundary and passes, one of 30 does not.
            if (std::min(off, span - off) > 0.5) problem = "DataTime is not on a boundary of the interval";
            else if (last >= 0 && std::fabs(dt - last - span) > 0.5)
                problem =
                    "DataTime " + fixed(dt - last, 0) + " s after the last record's, " + fixed(span, 0) + " s expected";
            else if (std::fabs(late) > _p.minute_s)
                problem = "came " + fixed(late) + " s after the end of its interval";
            if (!problem.empty()) {
                ++bad;
                add(item, *f, problem);
            }
            // Moved on even after a problem, so that one missing record is one fault: with stamps
            // at 0, 60, 180 and 240 s the third is reported, and the fourth is again 60 s after
            // its predecessor.
            last = dt;
        }
        item.figures["records"] = checked;
        // A failure and not "not run": minute uploads did come, but none of them belongs to the
        // interval that was set.
        if (checked == 0) return verdict(item, false, "no minute record of the set interval while watching");
        verdict(item, bad == 0, std::to_string(checked) + " minute records, " + std::to_string(bad) + " off");
    }

    // The 9012 ExeRtn of a request, or -1.
    int exe_rtn(const Sent& s) const {
        // Returns in the first pass, so the first 9012 decides. No 9012 and a 9012 without ExeRtn
        // both give -1, which none of the callers accepts as a result.
        for (const Frame* f : _r.answers(s.qn, "9012")) {
            const std::string* v = f->cp("ExeRtn");
            return v ? std::atoi(v->c_str()) : -1;
        }
        return -1;
    }

    // Three proofs are put together: each setting was carried out, each read-back shows the
    // expected value, and the uploads really come at the new interval. A problem in one does not
    // keep the others from being checked.
    void intervals(Item& item) {
        const auto sets = _r.all_sent("interval");
        const auto reads = _r.all_sent("readback");
        if (sets.empty()) return not_run(item, "the run did not reach the interval step");
        std::string problems;
        for (const Sent* s : sets)
            if (exe_rtn(*s) != 1)
                problems += " " + s->line + " not carried out (ExeRtn " + std::to_string(exe_rtn(*s)) + ");";
        for (const Sent* s : reads) problems += read_back_problem(*s, item);
        // The median gap, which one late upload does not move.
        const auto ups = uploads_in("2011", _r.observe_from, _r.observe_to);
        if (ups.size() >= 3) {
            std::vector<double> gaps;
            for (std::size_t i = 1; i < ups.size(); ++i) gaps.push_back(ups[i]->t - ups[i - 1]->t);
            // nth_element puts in the middle place the gap a full sort would have there. Of the
            // gaps 30, 47 and 30 s it is 30 s, so the late upload is left to schedule.rtd, which
            // judges each gap by itself.
            std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
            const double median = gaps[gaps.size() / 2];
            item.figures["median_rtd_gap_s"] = median;
            if (std::fabs(median - _p.rtd_period()) > _p.rtd_s)
                problems += " real-time uploads every " + fixed(median) + " s, " + fixed(_p.rtd_period()) + " s set;";
        } else {
            problems += " too few real-time uploads to see the interval;";
        }
        verdict(item, problems.empty(), problems.empty() ? "set, read back and in effect" : problems.substr(1));
    }

    // Records decide first: if one came, the rule passes whatever the ExeRtn. Without records,
    // ExeRtn 1 or 100 means the station answered but holds nothing yet, so the rule is not run;
    // any other result, or none, fails. Whether the records lie in the range asked for is left to
    // history.range.
    void history(Item& item, const std::string& purpose, const std::string& cn, const char* what) {
        const auto asked = _r.all_sent(purpose);
        if (asked.empty()) return not_run(item, std::string("the run did not ask for ") + what + " data");
        int records = 0;
        bool answered = false;
        for (const Sent* s : asked) {
            const int rtn = exe_rtn(*s);
            if (rtn == 1 || rtn == 100) answered = true;
            for (const Frame* f : _r.answers(s->qn, cn)) {
                ++records;
                add(item, *f, std::string(what) + " record");
            }
        }
        item.figures["records"] = records;
        if (records > 0) return verdict(item, true, std::to_string(records) + " " + what + " records given");
        if (answered)
            return not_run(item, std::string("the station holds no ") + what + " record yet (ExeRtn 100 for " +
                                     asked.back()->line + ")");
        verdict(item, false, std::string("the ") + what + " history request got no result");
    }
    void history_hour(Item& item) { history(item, "history-hour", "2061", "hour"); }
    void history_day(Item& item) { history(item, "history-day", "2031", "day"); }

    // factor -> (Avg, Min, Max) texts of a record.
    void avg(Item& item) {
        // Checks each factor of a record by itself. A factor that lacks a readable Avg, Min or Max
        // is passed over and not counted, since there is nothing to compare.
        int checked = 0, bad = 0;
        for (const Frame* f : _records) {
            for (const auto& [key, value] : f->seg.cp) {
                const common::ItemKey k = common::split_item_key(key);
                if (k.field != "Avg") continue;
                const std::string& factor = k.code;
                double a = 0, lo = 0, hi = 0;
                if (!number(&value, a) || !number(f->cp(factor + "-Min"), lo) || !number(f->cp(factor + "-Max"), hi))
                    continue;
                ++checked;
                // The margin of 1e-9 is for the arithmetic of doubles; an Avg equal to its Min or
                // Max passes.
                if (a < lo - 1e-9 || a > hi + 1e-9) {
                    ++bad;
                    add(item, *f,
                        factor + "-Avg " + value + " outside " + *f->cp(factor + "-Min") + ".." +
                            *f->cp(factor + "-Max"));
                }
            }
        }
        if (checked == 0) return not_run(item, "no record with Avg, Min and Max came");
        verdict(item, bad == 0, std::to_string(checked) + " averages checked, " + std::to_string(bad) + " outside");
    }

    // Works on two history answers that belong together: the hour record and the minute records of
    // the same hour. Min must be the least of the minutes' Min, Max the greatest of their Max, and
    // Cou the sum of their Cou.
    void hour(Item& item) {
        const Sent* minutes = nullptr;
        // With several such requests the last one is used, and the hour record is looked up to fit
        // it.
        for (const Sent* s : _r.all_sent("history-minute")) minutes = s;
        if (!minutes) return not_run(item, "no hour record to compare with its minutes");
        const Frame* hour_record = nullptr;
        for (const Sent* s : _r.all_sent("history-hour"))
            for (const Frame* f : _r.answers(s->qn, "2061"))
                if (f->cp("DataTime") && minutes->line.find("BeginTime=" + *f->cp("DataTime")) != std::string::npos)
                    hour_record = f;
        // Its minutes: a record outside the range asked for is history.range's fault.
        std::string begin, end;
        // If the line has no such range both texts stay empty, no minute record fits between them
        // and the rule ends as not run.
        range_of(minutes->line, begin, end);
        std::vector<const Frame*> mins;
        // Plain text comparison is enough here: DataTimes of the same 14-digit form sort as the
        // times they name.
        for (const Frame* f : _r.answers(minutes->qn, "2051"))
            if (f->cp("DataTime") && *f->cp("DataTime") >= begin && *f->cp("DataTime") <= end) mins.push_back(f);
        if (!hour_record || mins.empty()) return not_run(item, "the station gave no minute data for the hour");
        // The hour goes in first, so that it is still among the evidence when the minutes fill the
        // rest of it.
        add(item, *hour_record, "the hour");
        for (const Frame* f : mins) add(item, *f, "a minute of it");
        std::string problems;
        int compared = 0;
        for (const auto& [key, value] : hour_record->seg.cp) {
            const std::string field = common::split_item_key(key).field;
            if (field != "Min" && field != "Max" && field != "Cou") continue;
            double want = 0, got = 0;
            if (!number(&value, got)) continue;
            // Marks that no minute value was read yet. Starting Min from the 0 in want would give
            // 0 for any set of positive values; minutes of 3, 2 and 4 must give 2.
            bool first = true;
            for (const Frame* m : mins) {
                double v = 0;
                if (!number(m->cp(key), v)) continue;
                if (field == "Min") want = first ? v : std::min(want, v);
                else if (field == "Max") want = first ? v : std::max(want, v);
                else want += v;
                first = false;
            }
            // A value of the hour that no minute carries is a problem here, whereas
            // parts_problem(), which does the same for days, passes over it.
            if (first) {
                problems += " " + key + " has no minute values;";
                continue;
            }
            ++compared;
            // The profile's own rounding allowance plus half a unit of the last digit printed in
            // the hour's value. With a rounding of 0.01 and a value of 12.3 that makes 0.06.
            const double allowed = _p.rounding + half_unit(value);
            if (std::fabs(got - want) > allowed)
                problems += " " + key + "=" + value + " but its minutes give " + fixed(want, 4) + ";";
        }
        item.figures["minutes"] = mins.size();
        item.figures["values_compared"] = compared;
        // If values were present but had no minutes to match, problems is not empty and the rule
        // fails instead.
        if (compared == 0 && problems.empty()) return not_run(item, "the hour record has no Min, Max or Cou");
        verdict(item, problems.empty(),
                problems.empty() ? std::to_string(compared) + " values of the hour match its " +
                                       std::to_string(mins.size()) + " minutes"
                                 : problems.substr(1));
    }

    // Tests both directions: a Cou where the profile gives the factor no discharge, and an Avg
    // with a discharge but no Cou beside it. A factor that is missing altogether is not seen here,
    // because the search starts from the items that are present.
    void cou(Item& item) {
        int bad = 0, checked = 0;
        for (const Frame* f : _records) {
            ++checked;
            std::string problems;
            for (const auto& [key, value] : f->seg.cp) {
                const common::ItemKey k = common::split_item_key(key);
                // Items such as DataTime have no field part and belong to no factor.
                if (!k.has_field) continue;
                const std::string &factor = k.code, &field = k.field;
                if (field == "Cou" && !_p.has_discharge(factor))
                    problems += " " + factor + " has a Cou but no discharge;";
                if (field == "Avg" && _p.has_discharge(factor) && !f->cp(factor + "-Cou"))
                    problems += " " + factor + " has no Cou;";
            }
            if (!problems.empty()) {
                ++bad;
                add(item, *f, problems.substr(1));
            }
        }
        if (checked == 0) return not_run(item, "no minute, hour or day record came");
        verdict(item, bad == 0, std::to_string(checked) + " records checked, " + std::to_string(bad) + " wrong");
    }

    // What is wrong with the answers to one request, or empty.
    std::string answered(const Sent& s, Item& item) {
        // Adds the answers to the item as evidence and returns the problems, each starting with a
        // space. Missing and late answers are reported side by side, so that a lost 9011 does not
        // hide a lost 9012.
        std::string problems;
        if (is_notification(s.cn)) {
            // One 9013, in time; its other answers are dialogue.notify's.
            const auto ack = _r.answers(s.qn, "9013");
            // Returned at once, since the lines below read the first acknowledgement.
            if (ack.empty()) return " no 9013 with QN " + s.qn + ";";
            add(item, *ack.front(), s.line + ": notification answer");
            if (ack.front()->t - s.t > _p.answer_s) problems += " 9013 after " + fixed(ack.front()->t - s.t) + " s;";
            return problems;
        }
        const auto first = _r.answers(s.qn, "9011");
        if (first.empty()) {
            problems += " no 9011 with QN " + s.qn + ";";
        } else {
            add(item, *first.front(), s.line + ": request answer");
            const std::string* rtn = first.front()->cp("QnRtn");
            if (!rtn || *rtn != "1") problems += " 9011 QnRtn=" + (rtn ? *rtn : std::string("none")) + ";";
            // Time runs from the sending of the request. The 9012 below is measured from the same
            // moment and not from the 9011, so the whole exchange has to fit into answer_s.
            if (first.front()->t - s.t > _p.answer_s)
                problems += " 9011 after " + fixed(first.front()->t - s.t) + " s;";
        }
        // Requests that ask for no data have an empty data_cn and are judged by their 9011 and
        // 9012 alone.
        if (!s.data_cn.empty()) {
            const auto data = _r.answers(s.qn, s.data_cn);
            if (data.empty()) problems += " no " + s.data_cn + " data with QN " + s.qn + ";";
            else add(item, *data.front(), s.line + ": its data");
        }
        const auto result = _r.answers(s.qn, "9012");
        if (result.empty()) {
            problems += " no 9012 with QN " + s.qn + ";";
        } else {
            add(item, *result.front(), s.line + ": execution result");
            const std::string* rtn = result.front()->cp("ExeRtn");
            if (!rtn || *rtn != "1") problems += " 9012 ExeRtn=" + (rtn ? *rtn : std::string("none")) + ";";
            if (result.front()->t - s.t > _p.answer_s)
                problems += " 9012 after " + fixed(result.front()->t - s.t) + " s;";
        }
        return problems;
    }

    // Two reasons can leave this rule without work, and the detail tells them apart: a profile
    // that names no request, and a run that ended before the step.
    void requests(Item& item) {
        const auto asked = _r.all_sent("request");
        if (asked.empty())
            return not_run(
                item, _p.requests.empty() ? "the profile names no request" : "the run did not reach the request step");
        std::string problems;
        for (const Sent* s : asked) {
            const std::string p = answered(*s, item);
            if (!p.empty()) problems += " " + s->line + ":" + p;
        }
        verdict(item, problems.empty(),
                problems.empty() ? std::to_string(asked.size()) + " requests answered" : problems.substr(1));
    }

    // Shared by the wrong PW and wrong MN rules, which differ in the QnRtn expected. Two things
    // must hold: the 9011 has that code, and no other answer comes under the request's QN, as that
    // would mean the request was carried out.
    void refused(Item& item, const char* purpose, const char* qn_rtn) {
        const Sent* s = _r.find_sent(purpose);
        if (!s) return not_run(item, "the run did not reach the refusal step");
        std::string problems;
        const auto first = _r.answers(s->qn, "9011");
        if (first.empty()) {
            problems = "no 9011 with QN " + s->qn;
        } else {
            add(item, *first.front(), "answer to " + s->line);
            const std::string* rtn = first.front()->cp("QnRtn");
            if (!rtn || *rtn != qn_rtn)
                problems = "QnRtn=" + (rtn ? *rtn : std::string("none")) + ", " + qn_rtn + " expected";
        }
        // An upload of the station's own (it asks for an answer) may carry
        // the request's QN by chance of the two clocks.
        for (const Frame* f : _r.answers(s->qn))
            if (f->text("CN") != "9011" && (std::atol(f->text("Flag").c_str()) & 1) == 0) {
                add(item, *f, "carried out although refused");
                // The detail keeps the first problem found, so a wrong QnRtn is not overwritten;
                // the frames that followed are shown as evidence in either case.
                if (problems.empty()) problems = "carried out: " + f->text("CN") + " with its QN";
            }
        verdict(item, problems.empty(), problems.empty() ? std::string("refused with QnRtn=") + qn_rtn : problems);
    }
    void wrong_pw(Item& item) { refused(item, "pw", "3"); }
    void wrong_mn(Item& item) { refused(item, "mn", "4"); }

    // After the setting, the station's clock should run on from the time it was given. The rule
    // follows it in the uploads that came after the 9012 and up to time_until.
    void time(Item& item) {
        const Sent* s = _r.find_sent("time");
        if (!s || _r.time_set < 0) return not_run(item, "the run did not reach the time setting");
        if (exe_rtn(*s) != 1)
            return verdict(item, false,
                           "the time setting was not carried out (ExeRtn " + std::to_string(exe_rtn(*s)) + ")");
        double carried = -1;
        // Uploads up to the moment of this answer may still carry the old clock and are left out
        // below.
        for (const Frame* f : _r.answers(s->qn, "9012")) carried = f->t;
        int checked = 0, bad = 0;
        for (const Frame* f : _uploads) {
            if (f->t <= carried || f->t > _r.time_until) continue;
            // The set time plus what has passed since: a clock set to 12:00:00 at second 100 of
            // the run should show 12:00:30 in an upload that arrives at second 130.
            const double expected = _r.set_to + (f->t - _r.time_set);
            for (const char* key : {"QN", "DataTime"}) {
                const std::string* v = std::string(key) == "QN" ? f->field("QN") : f->cp("DataTime");
                // DataTime is compared for real-time data only. A minute record carries the start
                // of its period there, which lies well before its sending.
                if (!v || (std::string(key) == "DataTime" && f->text("CN") != "2011")) continue;
                double got = 0;
                if (!common::parse_local_time(*v, got)) continue;
                ++checked;
                // DataTime has whole seconds.
                if (std::fabs(got - expected) > _p.clock_s + (key[0] == 'D' ? 1 : 0)) {
                    ++bad;
                    add(item, *f, std::string(key) + " is " + fixed(got - expected) + " s off the set time");
                } else if (item.evidence.size() < 3) {
                    // A few matching times are kept to show what a pass rests on; the limit leaves
                    // room for faults found later.
                    add(item, *f, std::string(key) + " follows the set time");
                }
            }
        }
        item.figures["offset_s"] = _p.time_offset_s;
        // A failure, because the setting itself was carried out and uploads should have followed.
        if (checked == 0) return verdict(item, false, "no upload came after the time setting");
        verdict(item, bad == 0, std::to_string(checked) + " times checked, " + std::to_string(bad) + " off");
    }

    // The platform withheld the 9014 for one upload on purpose. All frames under its QN are the
    // sends of that upload: the first is the original, the others are resends.
    void retry(Item& item) {
        if (_r.withheld_qn.empty()) return not_run(item, "the run did not reach the resend step");
        const auto sends = _r.answers(_r.withheld_qn);
        if (sends.empty()) return verdict(item, false, "the withheld upload was not seen");
        add(item, *sends.front(), "upload left without its 9014");
        std::string problems;
        const int resends = static_cast<int>(sends.size()) - 1;
        for (std::size_t i = 1; i < sends.size(); ++i) {
            const double gap = sends[i]->t - sends[i - 1]->t;
            add(item, *sends[i], "sent again after " + fixed(gap) + " s");
            // A resend may come 0.3 s early, and late by 1 s or half the time-out, whichever is
            // more. A time-out of 5 s allows 4.7 to 7.5 s, one of 1 s allows 0.7 to 2 s.
            if (gap < _p.over_time - 0.3 || gap > _p.over_time + std::max(1.0, 0.5 * _p.over_time))
                problems += " resent after " + fixed(gap) + " s, time-out " + std::to_string(_p.over_time) + " s;";
            // Compared with the first send and not with the one before, so that a change cannot
            // creep in over several resends.
            if (sends[i]->segment() != sends.front()->segment()) problems += " a resend differs from the upload;";
        }
        if (resends == 0) {
            problems += " not sent again with QN " + _r.withheld_qn + ";";
            // A copy under another QN is worth showing.
            const Frame& up = *sends.front();
            const std::string segment = up.segment();
            // The search for a copy uses the text from CP= on, because the QN stands outside the
            // CP and differs in such a copy. Without a CP the whole segment is searched for.
            const std::size_t at = segment.find("CP=");
            const std::string cp = at == std::string::npos ? segment : segment.substr(at);
            for (const Frame* f : _station)
                if (f->t > up.t && f->text("QN") != up.text("QN") && f->bytes.find(cp) != std::string::npos)
                    add(item, *f, "the same data under a new QN");
        }
        // Only too many resends are a fault here. Fewer than re_count pass as long as there was at
        // least one.
        if (resends > _p.re_count)
            problems +=
                " sent again " + std::to_string(resends) + " times, " + std::to_string(_p.re_count) + " retries set;";
        item.figures["resends"] = resends;
        verdict(item, problems.empty(),
                problems.empty() ? std::to_string(resends) + " resends with the same QN" : problems.substr(1));
    }

    // The run let the upload be sent again before it was acknowledged, so frames under this QN are
    // expected; what counts is whether they arrived after the 9014. Both kinds go into the
    // evidence with a different note.
    void stop(Item& item) {
        if (_r.stopped_qn.empty() || _r.stop_acked < 0) return not_run(item, "the run did not reach the resend step");
        int after = 0;
        for (const Frame* f : _r.answers(_r.stopped_qn)) {
            // A resend already on its way when the 9014 went out is no fault.
            if (f->t > _r.stop_acked + 0.3) {
                ++after;
                add(item, *f, "sent again after its 9014");
            } else {
                add(item, *f, "before its 9014");
            }
        }
        verdict(item, after == 0,
                after == 0 ? "no resend in the " + fixed(_r.stop_until - _r.stop_acked, 1) + " s after the 9014"
                           : std::to_string(after) + " resends after the 9014");
    }

    // Needs two things: the station is back within reconnect_s, and it sends something new. To
    // prove the second, its frames since the reconnection are sorted into resends, uploads made
    // earlier and uploads made since, of which only the last count.
    void reconnect(Item& item) {
        if (_r.closed < 0) return not_run(item, "the run did not reach the reconnect step");
        if (_r.reconnected < 0) return verdict(item, false, "the station did not connect again");
        // From the platform listening again: the station cannot come back before.
        const double took = _r.reconnected - (_r.reopened >= 0 ? _r.reopened : _r.closed);
        int uploads = 0, resends = 0, queued = 0;
        // What the station kept from the outage may come after it: an upload
        // made since is one whose QN (the station's clock, set by the
        // platform's) is no earlier than the reconnection, within clock_s.
        const double made_after = _r.reconnected_wall - _p.clock_s;
        for (const Frame* f : _station) {
            // Only frames that ask for an answer and have a CN starting with 2 are looked at,
            // which leaves out the replies and the station's 1013.
            if (f->t < _r.reconnected || (std::atol(f->text("Flag").c_str()) & 1) == 0 || f->text("CN")[0] != '2')
                continue;
            // A resend of an upload the outage left without its 9014 is the
            // station catching up, no fault; it counts once a new upload follows.
            const bool resend = std::find(_own.begin(), _own.end(), f) == _own.end();
            double made = 0;
            // A QN that cannot be read as a time counts as old, so it cannot serve as proof that
            // the station went on.
            const bool old = !common::parse_local_time(f->text("QN"), made) || made < made_after;
            // The test for a resend comes first: a frame sent before the outage and again after it
            // has an old QN too, but it is counted once, as a resend.
            if (resend) ++resends;
            else if (old) ++queued;
            else ++uploads;
            add(item, *f,
                resend ? "sent again after reconnecting"
                : old  ? "made before reconnecting (its QN), sent after"
                       : "upload after reconnecting");
        }
        item.figures["queued"] = queued;
        item.figures["reconnect_s"] = took;
        // How long the platform was not listening. With the link closed at 100 s, listening again
        // at 110 s and the station back at 113 s, the outage is 10 s and the reconnection took 3
        // s.
        item.figures["outage_s"] = (_r.reopened >= 0 ? _r.reopened : _r.closed) - _r.closed;
        item.figures["resends"] = resends;
        const std::string outage = "link down for " + fixed(item.figures["outage_s"].get<double>()) + " s, ";
        // A late return is a failure by itself, whatever was uploaded afterwards.
        if (took > _p.reconnect_s) return verdict(item, false, outage + "reconnected after " + fixed(took) + " s");
        verdict(item, uploads > 0,
                uploads > 0 ? outage + "reconnected after " + fixed(took) + " s and uploading"
                            : outage + "reconnected after " + fixed(took) + " s but no new upload followed within " +
                                  fixed(_p.reconnect_s) + " s (" + std::to_string(resends) + " resends, " +
                                  std::to_string(queued) + " made before)");
    }

    // A request sent in a hostile way: some answer with its QN, none wrong.
    void answered_anyway(Item& item, const char* purpose) {
        // Used for requests written in pieces and for those that follow garbage. The timing, the
        // order and the number of answers are not judged here, only that something came back and
        // that it was no refusal.
        const Sent* s = _r.find_sent(purpose);
        if (!s) return not_run(item, "the run did not reach the robustness step");
        const auto got = _r.answers(s->qn);
        std::string problems;
        for (const Frame* f : got) {
            add(item, *f, "answer to " + s->line);
            const std::string* q = f->cp("QnRtn");
            const std::string* e = f->cp("ExeRtn");
            // A frame without a return code, such as a data answer, does not count against the
            // station; a code that is given must be 1.
            if ((q && *q != "1") || (e && *e != "1")) problems += " answered " + f->text("CN") + " with a refusal;";
        }
        if (got.empty()) problems += " no answer with QN " + s->qn + ";";
        verdict(item, problems.empty(), problems.empty() ? "answered as a whole request" : problems.substr(1));
    }
    void split(Item& item) { answered_anyway(item, "split"); }
    void garbage(Item& item) { answered_anyway(item, "garbage"); }

    // Silence alone would also fit a station that has hung, so the rule asks for two things: no
    // answer under the request's QN, and some later frame under another QN.
    void badcrc(Item& item) {
        const Sent* s = _r.find_sent("badcrc");
        if (!s) return not_run(item, "the run did not reach the robustness step");
        // A frame that asks for an answer itself is an upload of the
        // station's own whose QN, made by another clock, only happens to be
        // the request's.
        std::vector<const Frame*> got;
        for (const Frame* f : _r.answers(s->qn))
            if ((std::atol(f->text("Flag").c_str()) & 1) == 0) got.push_back(f);
        for (const Frame* f : got) add(item, *f, "answer to a request with a bad CRC");
        bool went_on = false;
        for (const Frame* f : _station)
            if (f->t > s->t && f->text("QN") != s->qn) went_on = true;
        if (!got.empty()) return verdict(item, false, "the station answered a request with a bad CRC");
        verdict(item, went_on, went_on ? "not answered; the station went on" : "the station sent nothing after it");
    }

    // Compares what arrived with what the time allowed for. The outcome is a warning at worst, and
    // accepted() lets a warning pass, so a low count by itself does not reject a station.
    void completeness(Item& item) {
        if (!_r.connected) return not_run(item, "no station connected");
        if (_r.observe_from < 0) return not_run(item, "the run did not reach the schedule step");
        // The time with the link down is taken out, up to the end if the station did not return.
        // Watching from 100 to 700 s with the link down from 400 to 420 s leaves 580 s; at a
        // period of 30 s that makes 19 uploads expected.
        double span = _r.ended - _r.observe_from;
        if (_r.closed >= 0) span -= (_r.reconnected >= 0 ? _r.reconnected : _r.ended) - _r.closed;
        bool low = false;
        std::string detail;
        for (const auto& [cn, period] :
             std::map<std::string, double>{{"2011", _p.rtd_period()}, {"2051", _p.minute_period()}}) {
            if (!_p.uploads.count(cn)) continue;
            // A set, so that repeats count once. Minute records go by their DataTime, which also
            // catches the same record under a second QN; the rest go by QN.
            std::set<std::string> distinct;
            for (const Frame* f : uploads_in(cn, _r.observe_from, _r.ended))
                distinct.insert(cn == "2051" && f->cp("DataTime") ? *f->cp("DataTime") : f->text("QN"));
            // At least one is expected, which also keeps the ratio from a division by zero when
            // the span is shorter than one period.
            const double expected = std::max(1.0, std::floor(span / period));
            const double ratio = static_cast<double>(distinct.size()) / expected;
            item.figures[cn] = {{"received", distinct.size()}, {"expected", expected}, {"ratio", ratio}};
            if (ratio < _p.completeness) low = true;
            detail += (detail.empty() ? "" : "; ") + cn + " received " + std::to_string(distinct.size()) +
                      ", expected " + fixed(expected, 0) + " (" + fixed(100 * ratio, 0) + "%)";
        }
        item.verdict = low ? ItemVerdict::Warn : ItemVerdict::Pass;
        item.detail = detail;
    }

    // ---------------------------------------------------------------- numbers

    // The real seconds one minute record spans, and whether a record's
    // period is one the run can judge: of the profiled interval (begun
    // after its last setting) and not cut by a setting of the clock.
    double set_wall() const {
        // Stays 0 when no interval was set, and then no record is too old for judged_period().
        double at = 0;
        for (const Sent* s : _r.all_sent("interval"))
            if (s->cn == "1064")
                for (const Frame* a : _r.answers(s->qn, "9012")) at = a->wall;
        return at;
    }

    // True also promises that the frame has a DataTime that can be read; rtd_range() relies on
    // this when it takes the value without another test.
    bool judged_period(const Frame& f, double span) const {
        double dt = 0;
        if (!f.cp("DataTime") || !common::parse_local_time(*f.cp("DataTime"), dt)) return false;
        return dt > _set_wall && !near_clock_setting(f, span);
    }

    // A clock set within a period, or shortly after it, makes its length
    // and its stamps another clock's.
    bool near_clock_setting(const Frame& f, double span) const {
        // Looks both ways from each answered 1012, by times of arrival. With a span of 60 s and a
        // minute_s of 5 s, records that arrive within 126 s before or after the answer are left
        // out.
        for (const Sent& s : _r.sent)
            if (s.cn == "1012")
                for (const Frame* a : _r.answers(s.qn, "9012"))
                    if (std::fabs(a->t - f.t) < 2 * span + _p.minute_s + 1) return true;
        return false;
    }

    // Only suffixes that stand for a concentration are held to the factor's format. Codes whose
    // format cannot be read as one are passed over, so the number of values in the detail says how
    // many were really checked.
    void value_format(Item& item) {
        static const std::set<std::string> concentrations = {"Rtd",   "Avg",   "Min",   "Max",
                                                             "ZsRtd", "ZsAvg", "ZsMin", "ZsMax"};
        int values = 0;
        each_frame(item, [&](const Frame& f) -> std::string {
            std::string problems;
            for (const auto& [key, value] : f.seg.cp) {
                const common::ItemName n = _codes.describe(key);
                if (!n.code_entry || !concentrations.count(n.suffix)) continue;
                NumberFormat format;
                if (!parse_number_format(n.code_entry->format, format)) continue;
                ++values;
                const std::string p = format_problem(value, format);
                if (!p.empty()) problems += (problems.empty() ? "" : "; ") + key + "=" + value + ": " + p;
            }
            return problems;
        });
        // Replaces the count of frames that each_frame put there by the count of values, which is
        // what this rule is about.
        if (item.verdict == ItemVerdict::Pass)
            item.detail = std::to_string(values) +
                          " values within their factor's data format (Nn.m: at most n "
                          "integer digits and m decimals)";
    }

    // The factor of a record that is the discharge's flow: its Cou a volume.
    const common::CodeEntry* flow_of(const Frame& f, std::string& code) const {
        // Recognises the flow by its units and not by a fixed code: the Avg must have a unit that
        // converts to cubic metres per second and the Cou one that converts to cubic metres. The
        // first such factor of the record is taken, and it is sure to have a Cou.
        for (const auto& [key, value] : f.seg.cp) {
            const common::ItemKey k = common::split_item_key(key);
            if (k.field != "Avg" || !f.cp(k.code + "-Cou")) continue;
            const common::CodeEntry* e = _codes.describe(key).code_entry;
            if (e && m3_per_s(e->unit_zh) > 0 && m3_of(e->amount_unit_zh) > 0) {
                code = k.code;
                return e;
            }
        }
        return nullptr;
    }

    // An Avg outside its Min..Max is stats.avg's fault; no Cou is judged
    // against it.
    static bool avg_within(const Frame& f, const std::string& code) {
        // Without an Avg there is nothing to multiply, so the answer is false. Without Min or Max
        // nothing speaks against the Avg, and it may be used.
        double a = 0, lo = 0, hi = 0;
        if (!number(f.cp(code + "-Avg"), a)) return false;
        if (!number(f.cp(code + "-Min"), lo) || !number(f.cp(code + "-Max"), hi)) return true;
        return a >= lo - 1e-9 && a <= hi + 1e-9;
    }

    // Recalculates the amounts of each minute record in two stages: the flow's Cou from its Avg
    // and the length of the period, then each pollutant's Cou from its Avg and the flow's Cou.
    // Records whose period is not certain, or that have no usable flow, are left out.
    void amount(Item& item) {
        const double span = _p.minute_period();
        const double seconds = 60.0 * _p.min_interval;  // station seconds, whatever the time scale
        int records = 0, checked = 0, bad = 0;
        double worst = 0;
        for (const Frame* f : _records) {
            if (f->text("CN") != "2051" || !judged_period(*f, span)) continue;
            std::string flow_code;
            const common::CodeEntry* flow = flow_of(*f, flow_code);
            if (!flow || !avg_within(*f, flow_code)) continue;
            ++records;
            std::string problems;
            const std::string volume = *f->cp(flow_code + "-Cou");
            Expected e;
            // As an example, a flow with an Avg of 2 L/s over 60 s gives 120 L, which is 0.12
            // cubic metres. The tolerance that comes back allows for the rounding of the printed
            // values.
            if (flow_cou(*f->cp(flow_code + "-Avg"), flow->unit_zh, flow->amount_unit_zh, seconds, volume, e)) {
                ++checked;
                const double got = std::strtod(volume.c_str(), nullptr);
                // Measured in tolerances, so that factors with different units can share one
                // figure: above 1 means out of bounds. A tolerance of zero would be a division by
                // zero and is entered as 0.
                worst = std::max(worst, e.tolerance > 0 ? std::fabs(got - e.value) / e.tolerance : 0);
                if (!e.ok(got))
                    problems += " " + flow_code + "-Cou=" + volume + " " + flow->amount_unit + ", Avg x " +
                                fixed(seconds, 0) + " s gives " + fixed(e.value, 6) + " +- " + fixed(e.tolerance, 6) +
                                ";";
            }
            for (const auto& [key, value] : f->seg.cp) {
                const common::ItemKey k = common::split_item_key(key);
                // The flow itself was judged above. A pollutant is multiplied by the flow's Cou as
                // printed, so a wrong volume is one problem and does not make each pollutant look
                // wrong: 50 mg/L in 0.12 cubic metres give 6 g.
                if (k.field != "Cou" || k.code == flow_code) continue;
                const common::CodeEntry* c = _codes.describe(key).code_entry;
                const std::string* avg = f->cp(k.code + "-Avg");
                // A factor that cannot be judged is skipped without a problem: one not in the code
                // table, without an Avg or with an Avg outside its limits, or one for which no
                // expected value can be worked out.
                if (!c || !avg || !avg_within(*f, k.code) ||
                    !pollutant_cou(*avg, c->unit_zh, c->amount_unit_zh, volume, flow->amount_unit_zh, value, e))
                    continue;
                ++checked;
                const double got = std::strtod(value.c_str(), nullptr);
                worst = std::max(worst, e.tolerance > 0 ? std::fabs(got - e.value) / e.tolerance : 0);
                if (!e.ok(got))
                    problems += " " + key + "=" + value + " " + c->amount_unit + ", Avg x " + flow_code +
                                "-Cou gives " + fixed(e.value, 6) + " +- " + fixed(e.tolerance, 6) + ";";
            }
            if (!problems.empty()) {
                ++bad;
                add(item, *f, problems.substr(1));
            }
        }
        item.figures["records"] = records;
        item.figures["worst_of_tolerance"] = worst;
        if (checked == 0) return not_run(item, "no minute record of the set interval with a flow's Cou");
        verdict(item, bad == 0,
                std::to_string(checked) + " Cou values of " + std::to_string(records) + " minute records, " +
                    std::to_string(bad) +
                    " records off; tolerance: half a unit of the last printed digit of "
                    "each Avg and Cou, carried through the product");
    }

    // Puts each real-time upload beside the minute record that covers it and tests its values
    // against that record's Min and Max. The minutes are collected first, because a minute record
    // arrives after the real-time data it sums up.
    void rtd_range(Item& item) {
        const double span = _p.minute_period();
        std::map<double, const Frame*> minutes;  // by the start of their period
        for (const Frame* m : _uploads) {
            double start = 0;
            // emplace keeps the record already stored when a second one has the same start.
            if (m->text("CN") == "2051" && judged_period(*m, span) &&
                common::parse_local_time(*m->cp("DataTime"), start))
                minutes.emplace(start, m);
        }
        int checked = 0, bad = 0;
        for (const Frame* r : _uploads) {
            double t = 0;
            if (r->text("CN") != "2011" || !r->cp("DataTime") || !common::parse_local_time(*r->cp("DataTime"), t) ||
                near_clock_setting(*r, span))
                continue;
            // Its minute, or the one next to it when it is within a second
            // (DataTime's resolution) of their boundary.
            std::vector<const Frame*> around;
            bool own = false;
            // Starts at the earliest minute that could still reach t. With a span of 60 s and
            // minutes starting at 0 and 60, t = 30 finds the first alone, while t = 60 finds both:
            // it belongs to the second and lies within a second of the first. Only the minute that
            // really holds t sets own.
            for (auto it = minutes.lower_bound(t - span - 1); it != minutes.end() && it->first <= t + 1; ++it) {
                if (t >= it->first - 1 && t < it->first + span + 1) around.push_back(it->second);
                if (t >= it->first && t < it->first + span) own = true;
            }
            if (!own) continue;  // its minute is not one the run judges
            std::string problems;
            for (const auto& [key, value] : r->seg.cp) {
                const common::ItemKey k = common::split_item_key(key);
                double v = 0;
                if (k.field != "Rtd" || !number(&value, v)) continue;
                bool within = false, compared = false;
                std::string ranges;
                for (const Frame* m : around) {
                    double lo = 0, hi = 0;
                    if (!number(m->cp(k.code + "-Min"), lo) || !number(m->cp(k.code + "-Max"), hi)) continue;
                    compared = true;
                    // Both numbers are rounded as printed, so each adds half a unit of its last
                    // digit.
                    const double slack = half_unit(value) + half_unit(*m->cp(k.code + "-Min"));
                    // One fitting minute is enough, as a value near a boundary may have been
                    // counted in either.
                    within = within || (v >= lo - slack && v <= hi + slack);
                    ranges += (ranges.empty() ? "" : " or ") + *m->cp(k.code + "-Min") + ".." + *m->cp(k.code + "-Max");
                }
                // A factor with no limits in the minutes around is not counted as checked.
                if (!compared) continue;
                ++checked;
                if (!within) problems += " " + key + "=" + value + " outside " + ranges + ";";
            }
            if (!problems.empty()) {
                // Counts uploads, whereas checked counts values; the detail names both.
                ++bad;
                add(item, *r, problems.substr(1));
                for (const Frame* m : around) add(item, *m, "its minute");
            }
        }
        if (checked == 0) return not_run(item, "no real-time value in a minute record's period");
        verdict(item, bad == 0,
                std::to_string(checked) + " real-time values, " + std::to_string(bad) +
                    " uploads with one outside its minute's Min..Max (tolerance: half a printed unit of each; a "
                    "value within a second of a boundary may fall in either minute)");
    }

    // Compares two times of the same frame, so the platform's clock plays no part. Frames without
    // a DataTime pass and are not counted.
    void data_time(Item& item) {
        int checked = 0;
        each_frame(item, [&](const Frame& f) -> std::string {
            // The station's clock is its own QN; answers carry the platform's.
            const std::string* dt = f.cp("DataTime");
            const std::string qn = f.text("QN");
            if (!dt || _ours.count(qn) || qn.size() != 17) return "";
            double when = 0, clock = 0;
            // The milliseconds of the QN are cut off to match the whole seconds of DataTime: a
            // frame made at 12:00:05.123 may carry 12:00:05. Equal times pass, only a later
            // DataTime is a problem.
            if (!common::parse_local_time(*dt, when) || !common::parse_local_time(qn.substr(0, 14), clock)) return "";
            ++checked;
            return when > clock ? "DataTime " + *dt + " is " + fixed(when - clock, 0) + " s ahead of the QN" : "";
        });
        if (item.verdict == ItemVerdict::Pass)
            item.detail = std::to_string(checked) + " DataTimes at or before their QN";
    }

    // Requests' QNs and answers are left out, because several different frames under one QN are
    // normal there.
    void upload_qn(Item& item) {
        // A QN names one upload: a frame under it again is a resend, the same.
        std::map<std::string, const Frame*> first;
        int bad = 0;
        for (const Frame* f : _station) {
            const std::string qn = f->text("QN");
            if (_ours.count(qn) || kAnswerCns.count(f->text("CN")) || qn.empty()) continue;
            // If the QN is already known, emplace changes nothing and returns the first frame, so
            // each later one is compared with the original.
            auto [it, fresh] = first.emplace(qn, f);
            if (fresh || it->second->segment() == f->segment()) continue;
            ++bad;
            add(item, *it->second, "first frame with QN " + qn);
            add(item, *f, "other data under the same QN");
        }
        verdict(item, bad == 0,
                std::to_string(first.size()) + " QNs of the station's own, " + std::to_string(bad) + " used again");
    }

    // ---------------------------------------------------------------- exchanges

    static bool is_notification(const std::string& cn) {
        // A CN the catalog does not know is taken for a request, which is then expected to get a
        // 9011 and a 9012.
        const platform::RequestKind* k = platform::request_kind(cn);
        return k && std::string(k->command_type) == "notification";
    }

    // The station's frames under a request's QN but its own uploads, which
    // ask for an answer and only share the QN by chance of the two clocks.
    std::vector<Answer> answers_of(const Sent& s) const {
        // Keeps the order in which the frames are found, which is what order_problem() judges. The
        // return code is taken from QnRtn for a 9011 and from ExeRtn for the rest, and is empty
        // where there is none.
        std::vector<Answer> out;
        for (const Frame* f : _r.answers(s.qn)) {
            if ((std::atol(f->text("Flag").c_str()) & 1) != 0 && !kAnswerCns.count(f->text("CN"))) continue;
            const std::string* rtn = f->cp(f->text("CN") == "9011" ? "QnRtn" : "ExeRtn");
            out.push_back({f->text("CN"), rtn ? *rtn : std::string()});
        }
        return out;
    }

    void order(Item& item) {
        int checked = 0;
        std::string problems;
        for (const Sent& s : _r.sent) {
            // A request with a bad CRC must get no answer and has an item of its own, entries
            // without a CN are no requests, and notifications are judged by dialogue.notify.
            if (s.purpose == "badcrc" || s.cn.empty() || is_notification(s.cn)) continue;
            const auto got = answers_of(s);
            // A missing 9011 or 9012 is the fault of the request's own item.
            const auto has = [&got](const char* cn) {
                return std::any_of(got.begin(), got.end(), [cn](const Answer& a) { return a.cn == cn; });
            };
            // A 9012 is missed only when the first answer has return code 1. A refusal ends after
            // its 9011 and is still checked, so that anything following it is found.
            if (!has("9011") || (!has("9012") && !got.empty() && got.front().rtn == "1")) continue;
            ++checked;
            const std::string p = order_problem(got, false);
            if (p.empty()) continue;
            problems += " " + s.line + ": " + p + ";";
            for (const Frame* f : _r.answers(s.qn)) add(item, *f, s.line + ": " + f->text("CN"));
        }
        if (checked == 0) return not_run(item, "no request was answered");
        // Takes off the leading space and the closing semicolon, hence two characters less.
        verdict(item, problems.empty(),
                problems.empty() ? std::to_string(checked) + " requests answered 9011, data, 9012"
                                 : problems.substr(1, problems.size() - 2));
    }

    // What is wrong with one data answer's subject against its request line.
    static std::string subject_problem(const Sent& s, const Frame& f) {
        // Reads what was asked from the text of the request line and compares it with the items of
        // one answer. A line that names neither PolId nor InfoId has no problem of this kind.
        std::string problems;
        const std::size_t pol = s.line.find("PolId=");
        if (pol != std::string::npos) {
            // The value runs from behind "PolId=" to the next space. If it is the last on the
            // line, find returns npos, the length becomes very large and substr stops at the end
            // of the text.
            const std::string want = s.line.substr(pol + 6, s.line.find(' ', pol) - pol - 6);
            const std::string* got = f.cp("PolId");
            if (got && *got != want) problems += " PolId=" + *got + ", " + want + " asked;";
            for (const auto& [key, value] : f.seg.cp) {
                const common::ItemKey k = common::split_item_key(key);
                // Items without a field, such as DataTime, belong to no factor, and Info items are
                // judged below against InfoId.
                if (k.has_field && k.code != want && k.field != "Info")
                    problems += " " + key + " of another factor than " + want + ";";
            }
        }
        const std::size_t info = s.line.find("InfoId=");
        if (info != std::string::npos) {
            const std::string want = s.line.substr(info + 7, s.line.find(' ', info) - info - 7);
            // The information asked for must be there, and each other Info item is a problem, so
            // an answer that adds more than was asked does not pass.
            bool found = false;
            for (const auto& [key, value] : f.seg.cp) {
                const common::ItemKey k = common::split_item_key(key);
                if (k.field != "Info") continue;
                if (k.code == want) found = true;
                else problems += " " + key + ", " + want + " asked;";
            }
            if (!found) problems += " no " + want + "-Info;";
        }
        return problems;
    }

    void subject(Item& item) {
        int checked = 0;
        std::string problems;
        for (const Sent& s : _r.sent) {
            // Requests that expect no data have nothing to compare, and the history answers are
            // judged by the history rules.
            if (s.data_cn.empty() || s.purpose.compare(0, 7, "history") == 0) continue;
            for (const Frame* f : data_answers(s)) {
                ++checked;
                const std::string p = subject_problem(s, *f);
                if (p.empty()) continue;
                problems += " " + s.line + ":" + p;
                add(item, *f, p.substr(1));
            }
        }
        if (checked == 0) return not_run(item, "no data answer came");
        verdict(item, problems.empty(),
                problems.empty() ? std::to_string(checked) + " data answers of what was asked" : problems.substr(1));
    }

    // Covers both directions: the platform's notifications must get exactly one 9013, and the
    // station must stop repeating its own 1013 once the platform has acknowledged it.
    void notify(Item& item) {
        int checked = 0;
        std::string problems;
        for (const Sent& s : _r.sent) {
            if (s.cn.empty() || !is_notification(s.cn)) continue;
            ++checked;
            const auto got = answers_of(s);
            for (const Frame* f : _r.answers(s.qn)) add(item, *f, s.line + ": " + f->text("CN"));
            const std::string p = order_problem(got, true);
            if (!p.empty()) problems += " " + s.line + ": " + p + ";";
        }
        // The station's own notification (1013) ends with the platform's 9013.
        for (const Frame* f : _station) {
            if (f->text("CN") != "1013") continue;
            const std::string qn = f->text("QN");
            // Stays -1 if the platform sent no 9013 under this QN, and then repeats are not
            // judged.
            double acked = -1;
            for (const Frame& g : _r.frames)
                if (!g.from_station && g.text("CN") == "9013" && g.text("QN") == qn) acked = g.t;
            // The 0.3 s leave room for a 1013 that was already on its way when the 9013 went out.
            if (acked >= 0 && f->t > acked + 0.3) {
                problems += " 1013 " + qn + " sent again after its 9013;";
                add(item, *f, "sent again after its 9013");
            }
        }
        if (checked == 0) return not_run(item, "the run sent no notification");
        verdict(item, problems.empty(),
                problems.empty() ? std::to_string(checked) + " notifications answered by one 9013 each"
                                 : problems.substr(1, problems.size() - 2));
    }

    // Each pause is judged by itself: no upload of its kind between the stop and the restart, and
    // at least one between the restart and the end of its watch.
    void paused(Item& item) {
        if (_r.pauses.empty()) return not_run(item, "the run did not stop any upload");
        std::string problems;
        for (const Pause& p : _r.pauses) {
            // Without an upload before the stop, silence afterwards would prove nothing about the
            // notification.
            if (p.running < 0) {
                problems += " no " + p.cn + " upload came after its request;";
                continue;
            }
            int during = 0, after = 0;
            // Uses _own and not _uploads, so that uploads count even if the profile does not list
            // their kind or their QN happens to equal a request's. Resends are left out, since
            // they are no new data.
            for (const Frame* f : _own) {
                if (f->text("CN") != p.cn || f->t < p.stopped || f->t > p.until) continue;
                // An upload on its way when the 9013 went out is no fault.
                if (f->t > p.stopped + 0.2 && f->t < p.restarted) {
                    ++during;
                    add(item, *f, p.cn + " after its stop");
                } else if (f->t >= p.restarted) {
                    ++after;
                    // The first upload after the restart is proof enough; more would only use up
                    // the evidence.
                    if (after == 1) add(item, *f, p.cn + " started again");
                }
            }
            if (during) problems += " " + std::to_string(during) + " " + p.cn + " uploads after the stop;";
            if (!after) problems += " " + p.cn + " did not start again;";
        }
        verdict(item, problems.empty(),
                problems.empty() ? "uploads stopped by their notification and started by their request"
                                 : problems.substr(1, problems.size() - 2));
    }

    // A refusal alone is not enough, because a station might refuse and still take over the value.
    // So ExeRtn must be 3 and the read-backs must still show the old setting.
    void ranges(Item& item) {
        const auto asked = _r.all_sent("range");
        if (asked.empty()) return not_run(item, "the run did not reach the refusal step");
        std::string problems;
        for (const Sent* s : asked) {
            const int rtn = exe_rtn(*s);
            for (const Frame* f : _r.answers(s->qn, "9012")) add(item, *f, s->line);
            // Without a 9012 the text says ExeRtn -1.
            if (rtn != 3) problems += " " + s->line + ": ExeRtn " + std::to_string(rtn) + ", 3 expected;";
        }
        for (const Sent* s : _r.all_sent("range-readback")) problems += read_back_problem(*s, item);
        verdict(item, problems.empty(),
                problems.empty() ? std::to_string(asked.size()) + " settings out of range refused, values unchanged"
                                 : problems.substr(1, problems.size() - 2));
    }

    // What a read-back shows against the value it must read, or empty.
    std::string read_back_problem(const Sent& s, Item& item) const {
        // The request's CN names both the frame to look for and the item in it. Values are
        // compared as text, so 030 does not match an expected 30.
        const std::string key = s.cn == "1061" ? "RtdInterval" : "MinInterval";
        const auto data = _r.answers(s.qn, s.cn);
        if (data.empty() || !data.front()->cp(key)) return " no " + key + " read back;";
        add(item, *data.front(), key + " read back");
        if (*data.front()->cp(key) != s.expect)
            return " " + key + " read back as " + *data.front()->cp(key) + ", " + s.expect + " expected;";
        return "";
    }

    // ---------------------------------------------------------------- history

    static bool range_of(const std::string& line, std::string& begin, std::string& end) {
        // Reads the 14 digits behind each name; 10 and 8 are the lengths of "BeginTime=" and
        // "EndTime=". The result is false if a name is missing or the line ends too early.
        const std::size_t b = line.find("BeginTime="), e = line.find("EndTime=");
        if (b == std::string::npos || e == std::string::npos) return false;
        begin = line.substr(b + 10, 14);
        end = line.substr(e + 8, 14);
        return begin.size() == 14 && end.size() == 14;
    }

    // The data a request was answered with: frames under its QN of the CN
    // it asked for, but the station's own uploads (they ask for an answer),
    // whose QN may be the request's by chance of the two clocks.
    std::vector<const Frame*> data_answers(const Sent& s) const {
        std::vector<const Frame*> out;
        for (const Frame* f : _r.answers(s.qn, s.data_cn))
            if ((std::atol(f->text("Flag").c_str()) & 1) == 0) out.push_back(f);
        return out;
    }

    // Two questions are asked: whether a record was given that lies outside the range, for each
    // history request, and whether one that belongs inside was left out, only for the requests
    // made for that purpose.
    void history_range(Item& item) {
        int asked = 0, records = 0;
        std::string problems;
        for (const Sent& s : _r.sent) {
            std::string begin, end;
            if (s.purpose.compare(0, 8, "history-") != 0 || !range_of(s.line, begin, end)) continue;
            ++asked;
            std::set<std::string> given;
            for (const Frame* f : data_answers(s)) {
                ++records;
                const std::string dt = f->cp("DataTime") ? *f->cp("DataTime") : std::string();
                given.insert(dt);
                // Compared as text, which sorts like time in this form. A record without a
                // DataTime has an empty text, sorts before begin and is reported too.
                if (dt < begin || dt > end) {
                    problems += " " + s.data_cn + " record of " + dt + " outside " + begin + ".." + end + ";";
                    add(item, *f, "outside the range asked for");
                }
            }
            // The list of missing records rests on what the station uploaded before the request:
            // such a minute is known to exist, so its absence from the answer is a fault.
            if (s.purpose != "history-range") continue;
            // Every minute the station uploaded within the range is one it holds.
            for (const Frame* f : _uploads)
                if (f->text("CN") == s.data_cn && f->cp("DataTime") && *f->cp("DataTime") >= begin &&
                    *f->cp("DataTime") <= end && f->t < s.t && !given.count(*f->cp("DataTime"))) {
                    problems += " the " + s.data_cn + " record of " + *f->cp("DataTime") + " uploaded but not given;";
                    add(item, *f, "uploaded, in the range, not given");
                }
        }
        item.figures["records"] = records;
        if (asked == 0) return not_run(item, "the run asked for no history");
        // Without such a request the second question was not asked, so the rule does not pass on
        // the first alone.
        if (!_r.find_sent("history-range")) problems += " no range within the station's records was asked for;";
        verdict(item, problems.empty(),
                problems.empty() ? std::to_string(records) + " records of " + std::to_string(asked) +
                                       " history requests, all within the range asked for"
                                 : problems.substr(1, problems.size() - 2));
    }

    void packets(Item& item) {
        int answers = 0;
        std::string problems;
        for (const Sent& s : _r.sent) {
            if (s.purpose.compare(0, 8, "history-") != 0) continue;
            std::vector<Packet> got;
            // The packets hold pointers to the texts inside the recorded frames, null where a
            // number is absent, so that packets_problem() can tell absent from empty.
            for (const Frame* f : data_answers(s)) got.push_back({f->field("PNUM"), f->field("PNO")});
            if (got.empty()) continue;
            ++answers;
            // Each request is numbered by itself, so packets of different answers are not mixed.
            const std::string p = packets_problem(got);
            if (p.empty()) continue;
            problems += " " + s.line + ": " + p + ";";
            for (const Frame* f : data_answers(s)) add(item, *f, "PNUM " + f->text("PNUM") + " PNO " + f->text("PNO"));
        }
        if (answers == 0) return not_run(item, "no history answer came");
        verdict(item, problems.empty(),
                problems.empty() ? std::to_string(answers) + " history answers numbered PNO 1..PNUM"
                                 : problems.substr(1, problems.size() - 2));
    }

    // A longer period's Min, Max and Cou against the shorter ones it holds.
    std::string parts_problem(const Frame& whole, const std::vector<const Frame*>& parts, int& compared) const {
        // Rebuilds Min, Max and Cou of the whole from its parts, as hour() does, but the tolerance
        // comes from the printed digits alone and grows with the number of values added up.
        std::string problems;
        for (const auto& [key, value] : whole.seg.cp) {
            const std::string field = common::split_item_key(key).field;
            if (field != "Min" && field != "Max" && field != "Cou") continue;
            double want = 0, got = 0, slack = half_unit(value);
            if (!number(&value, got)) continue;
            bool first = true;
            for (const Frame* m : parts) {
                double v = 0;
                if (!number(m->cp(key), v)) continue;
                if (field == "Min") want = first ? v : std::min(want, v);
                else if (field == "Max") want = first ? v : std::max(want, v);
                else {
                    want += v;
                    // Each part was rounded before it was added. With 24 hours printed to 0.01
                    // that is 24 times 0.005, and with 0.005 for the day's own value 0.125 in all.
                    slack += half_unit(*m->cp(key));
                }
                first = false;
            }
            // A value that none of the parts carries cannot be compared and is not counted.
            if (first) continue;
            ++compared;
            if (field != "Cou") slack = half_unit(value);
            if (std::fabs(got - want) > slack + 1e-9)
                problems +=
                    " " + key + "=" + value + " but its parts give " + fixed(want, 6) + " +- " + fixed(slack, 6) + ";";
        }
        return problems;
    }

    // Judges a day only when the run holds its 24 hours; a partial sum would say nothing about the
    // day's Cou, nor would the Min and Max of a few hours.
    void day(Item& item) {
        // Hours by DataTime, from uploads and history answers alike.
        std::map<std::string, const Frame*> hours;
        // Keyed by DataTime, and emplace keeps the first record, so a resend or a second history
        // answer does not add an hour twice.
        for (const Frame* f : _records)
            if (f->text("CN") == "2061" && f->cp("DataTime")) hours.emplace(*f->cp("DataTime"), f);
        int days = 0, compared = 0;
        std::string problems;
        for (const Frame* d : _records) {
            if (d->text("CN") != "2031" || !d->cp("DataTime") || d->cp("DataTime")->size() != 14) continue;
            const std::string date = d->cp("DataTime")->substr(0, 8);
            std::vector<const Frame*> parts;
            // The 8-digit date is a prefix of its hours' DataTimes and sorts before them, so
            // lower_bound finds the first hour of the day and the loop ends at the first of
            // another day.
            for (auto it = hours.lower_bound(date); it != hours.end() && it->first.compare(0, 8, date) == 0; ++it)
                parts.push_back(it->second);
            if (parts.size() != 24) continue;  // the run holds only part of the day
            ++days;
            // compared is passed by reference and adds up over the days.
            const std::string p = parts_problem(*d, parts, compared);
            if (!p.empty()) {
                problems += " " + date + ":" + p;
                add(item, *d, p.substr(1));
            }
        }
        if (days == 0) return not_run(item, "the run holds no day with its 24 hours");
        verdict(item, problems.empty(),
                problems.empty() ? std::to_string(compared) + " values of " + std::to_string(days) +
                                       " days match their hours (tolerance half a printed unit of each)"
                                 : problems.substr(1));
    }

    const Profile& _p;
    const Run& _r;
    const common::CodeTable& _codes;
    // Pointers into the run's frames, in the order they were recorded: valid ones, unreadable
    // ones, first sends of profiled uploads, and minute, hour and day records with repeats.
    std::vector<const Frame*> _station, _invalid, _uploads, _records;
    // QNs already in _uploads, needed only while the constructor sorts.
    std::set<std::string> _seen;
    std::set<std::string> _ours;  // QNs of the platform's requests
    // The first send of every frame of the station's own asking for an
    // answer, of whatever kind.
    std::vector<const Frame*> _own;
    // QN and CN of each frame already in _own, which tells a first send from a resend.
    std::set<std::string> _first_sends;
    double _set_wall = 0;  // the station's clock when the last minute interval was set
};

}  // namespace

// These names go out in the events as the verdict. The return after the switch covers a value
// outside the enumeration.
const char* item_verdict_name(ItemVerdict v) {
    switch (v) {
    case ItemVerdict::Pass:
        return "pass";
    case ItemVerdict::Fail:
        return "fail";
    case ItemVerdict::Warn:
        return "warn";
    case ItemVerdict::NotRun:
        return "not run";
    }
    return "not run";
}

// The Judge lives for this one call; its items stay usable because their evidence was copied.
std::vector<Item> judge(const Profile& profile, const Run& run) { return Judge(profile, run).all(); }

// Among required items a warning passes and "not run" does not, so a run that ended early is not
// accepted if it skipped one. Items that are not required have no say, and an empty list is
// accepted.
bool accepted(const std::vector<Item>& items) {
    for (const Item& i : items)
        if (i.required && i.verdict != ItemVerdict::Pass && i.verdict != ItemVerdict::Warn) return false;
    return true;
}

}  // namespace vantrel::platform::acceptance
