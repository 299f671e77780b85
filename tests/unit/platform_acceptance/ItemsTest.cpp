/*
 * Feeds hand-made station runs to judge() and checks the verdict of the items concerned, then
 * checks how accepted() and the reports treat such items. A run holds timed frames from the
 * station, the commands sent to it and some time marks. The helpers build a profile, headers and
 * frames that fit each other, so a case can break one thing at a time. Tests share no state, since
 * each builds its own runs. A default run leaves all items not run, so tests that want a real
 * verdict set connected first.
 */
#include "tools/platform/acceptance/Items.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "hj212/frame/Frame.h"
#include "tools/common/EventClock.h"
#include "tools/platform/acceptance/Report.h"

namespace {

using vantrel::platform::acceptance::Frame;
using vantrel::platform::acceptance::Item;
using vantrel::platform::acceptance::Profile;
using StationRun = vantrel::platform::acceptance::Run;
using vantrel::platform::acceptance::ItemVerdict;

// 24 characters long. The row with another station's MN differs from it in the last character
// alone, so a check of the length would not catch that row.
const char* const kMn = "010000A8900016F000169DC0";

// The st, mn and pw here match what header() writes by default; change them together, or frames
// meant to be good start to fail. It is returned by value, so a test can alter its own copy, as
// the resend cases do.
Profile profile() {
    Profile p;
    p.name = "test";
    p.st = "32";
    p.mn = kMn;
    p.pw = "123456";
    p.minute_seconds = 1;  // rtd every 0.5 s, a minute every 1 s
    p.rtd_s = 0.2;
    p.discharge = {"w01018", "w00000"};
    p.uploads["2011"] = {"2011", {"w01018"}, {"Rtd", "Flag"}};
    p.uploads["2051"] = {"2051", {"w01018", "w01001"}, {"Avg", "Min", "Max", "Cou"}};
    return p;
}

// Stops before the CP, so that a caller can add packet numbers, a CP, a broken CP or none at all.
// The defaults suit an upload by the profile's station. In the cases below, answers pass Flag 4,
// and history packets with PNUM and PNO pass 6. The PW is fixed.
std::string header(const std::string& qn, const std::string& cn, const std::string& flag = "5",
                   const std::string& st = "32", const std::string& mn = kMn) {
    return "QN=" + qn + ";ST=" + st + ";CN=" + cn + ";PW=123456;MN=" + mn + ";Flag=" + flag;
}

// The bytes and the decoded fields come from the same segment, so they agree. Here t is the
// arrival in seconds of the run, and wall is t on a constant base. That base has no relation to
// the times written in the QNs, so a test that compares clocks has to set its own marks.
Frame station_frame(double t, const std::string& segment) {
    Frame f;
    f.t = t;
    f.wall = 1.8e9 + t;
    f.bytes = HJ::build_frame(segment);
    f.seg = vantrel::common::decode_segment(segment);
    return f;
}

// Callers read the map with at(), which throws on an unknown id, so an item that is renamed or
// dropped ends the test with a failure. If two items had the same id, the later one would win.
std::map<std::string, Item> by_id(const std::vector<Item>& items) {
    std::map<std::string, Item> m;
    for (const Item& i : items) m[i.id] = i;
    return m;
}

// Compares the start of the id with the prefix; an empty prefix matches each id, and an id shorter
// than the prefix does not match. Items that were not run are left out just like those that
// passed, so an empty set does not prove that a check took place.
std::set<std::string> failing(const std::vector<Item>& items, const std::string& prefix = "") {
    std::set<std::string> out;
    for (const Item& i : items)
        if (i.verdict == ItemVerdict::Fail && i.id.compare(0, prefix.size(), prefix) == 0) out.insert(i.id);
    return out;
}

// One frame's faults land on exactly the item that checks them.
TEST(AcceptanceItems, EveryFrameRuleFailsOnItsOwn) {
    const std::string good =
        header("20260101120000000", "2011") + ";CP=&&DataTime=20260101120000;w01018-Rtd=21.5,w01018-Flag=N&&";
    struct Case {
        const char* what;
        std::string segment;
        std::set<std::string> fails;
    };
    // Each row gives the whole set of frame items that should fail, so a fault that spreads to a
    // second item fails the row. The bad QN has month 13 and the bad DataTime is 30 February:
    // right in length, yet no real times. A comma separates fields in the CP, so "2,5" leaves a
    // bare 5 without a name, which is why that row fails two items. The last two rows differ in
    // the bytes of the value, so the encoding alone decides frame.text.
    const std::vector<Case> cases = {
        {"good", good, {}},
        {"QN not a time", header("20261301120000000", "2011") + ";CP=&&DataTime=20260101120000&&", {"frame.qn"}},
        {"QN of 14 digits", header("20260101120000", "2011") + ";CP=&&&&", {"frame.qn"}},
        {"14-character MN",
         header("20260101120000000", "2011", "5", "32", "01000A89000016") + ";CP=&&&&",
         {"frame.mn"}},
        {"another station's MN",
         header("20260101120000000", "2011", "5", "32", "010000A8900016F000169DC9") + ";CP=&&&&",
         {"frame.mn"}},
        {"ST 22", header("20260101120000000", "2011", "5", "22") + ";CP=&&&&", {"frame.st_flag"}},
        {"answer under 91", header("20260101120000000", "9011", "4", "91") + ";CP=&&QnRtn=1&&", {}},
        {"Flag of 2005", header("20260101120000000", "2011", "1") + ";CP=&&&&", {"frame.st_flag"}},
        {"no CP", header("20260101120000000", "2011"), {"frame.cp"}},
        {"CP not closed", header("20260101120000000", "2011") + ";CP=&&DataTime=20260101120000", {"frame.cp"}},
        {"unknown factor", header("20260101120000000", "2011") + ";CP=&&x99999-Rtd=1&&", {"frame.names"}},
        {"unknown suffix", header("20260101120000000", "2011") + ";CP=&&w01018-Foo=1&&", {"frame.names"}},
        {"device and info codes", header("20260101120000000", "3020") + ";CP=&&SB1-RS=1;i13001-Info=0-500&&", {}},
        {"value not a number", header("20260101120000000", "2011") + ";CP=&&w01018-Rtd=2.5x&&", {"frame.types"}},
        {"a comma in a value",
         header("20260101120000000", "2011") + ";CP=&&w01018-Rtd=2,5&&",
         {"frame.cp", "frame.names"}},
        {"DataTime not real", header("20260101120000000", "2011") + ";CP=&&DataTime=20260230120000&&", {"frame.types"}},
        {"data flag Q", header("20260101120000000", "2011") + ";CP=&&w01018-Flag=Q&&", {"frame.flags"}},
        {"UTF-8 text",
         header("20260101120000000", "3020") + ";CP=&&i21001-Info=\xe5\xbc\x80\xe6\x9c\xba&&",
         {"frame.text"}},
        {"GB18030 text", header("20260101120000000", "3020") + ";CP=&&i21001-Info=\xbf\xaa\xbb\xfa&&", {}},
    };
    // Verdicts outside the frame group are filtered out, because a run of a single frame is too
    // short to say anything about schedules or dialogues.
    for (const Case& c : cases) {
        StationRun run;
        run.connected = true;
        run.frames.push_back(station_frame(1, c.segment));
        EXPECT_EQ(failing(vantrel::platform::acceptance::judge(profile(), run), "frame."), c.fails) << c.what;
    }
    // A piece that is no frame fails the framing alone.
    StationRun run;
    run.connected = true;
    // The content is that of the good row, so the cleared valid flag is the one thing that can
    // fail.
    Frame bad = station_frame(1, good);
    bad.valid = false;
    bad.problem = "CRC field 0000";
    run.frames.push_back(bad);
    EXPECT_EQ(failing(vantrel::platform::acceptance::judge(profile(), run), "frame."),
              std::set<std::string>{"frame.framing"});
}

// A run with minute uploads and an hour from history, for the statistics.
struct StatsRun {
    StationRun run;
    // Answers belong to a request by QN: ...001 is the hour, ...002 the minutes, and each arrives
    // just after its request was sent. The minute records are one second apart because the profile
    // runs a minute in 1 s, and both lie inside the hour that starts at 11:00:00. The callers pass
    // bare fields; DataTime and the closing && are added here.
    StatsRun(const std::string& minute_cp_a, const std::string& minute_cp_b, const std::string& hour_cp) {
        run.connected = true;
        // In order: purpose, command line, its CN, its QN, the CN its data comes back under, and
        // the time of sending on the same scale as the frames.
        run.sent.push_back({"history-hour", "2061 BeginTime=20260101110000 EndTime=20260101120000", "2061",
                            "20260101120000001", "2061", 10, ""});
        run.sent.push_back({"history-minute", "2051 BeginTime=20260101110000 EndTime=20260101110059", "2051",
                            "20260101120000002", "2051", 11, ""});
        run.frames.push_back(station_frame(10.1, header("20260101120000001", "2061", "6") +
                                                     ";PNUM=1;PNO=1;CP=&&DataTime=20260101110000;" + hour_cp + "&&"));
        run.frames.push_back(station_frame(11.1, header("20260101120000002", "2051", "6") +
                                                     ";PNUM=2;PNO=1;CP=&&DataTime=20260101110000;" + minute_cp_a +
                                                     "&&"));
        run.frames.push_back(station_frame(11.2, header("20260101120000002", "2051", "6") +
                                                     ";PNUM=2;PNO=2;CP=&&DataTime=20260101110001;" + minute_cp_b +
                                                     "&&"));
    }
};

TEST(AcceptanceItems, HourAgainstItsMinutes) {
    const std::string a = "w01018-Avg=20.0,w01018-Min=18.0,w01018-Max=22.0,w01018-Cou=0.0210";
    const std::string b = "w01018-Avg=21.0,w01018-Min=19.5,w01018-Max=23.5,w01018-Cou=0.0230";
    struct Case {
        const char* what;
        std::string hour;
        ItemVerdict hour_verdict;
    };
    // From the two minutes, the hour owes Min 18.0 (of a), Max 23.5 (of b) and Cou 0.0210 + 0.0230
    // = 0.0440. A Cou of 0.04 passes because it is that sum rounded to the two decimals given,
    // while 0.066 is no rounding of it. The wrong Min 19.5 and the wrong Max 22.0 are each taken
    // from the other minute, so a check against one record would miss them.
    const std::vector<Case> cases = {
        {"consistent", "w01018-Avg=20.5,w01018-Min=18.0,w01018-Max=23.5,w01018-Cou=0.044", ItemVerdict::Pass},
        {"rounded sum", "w01018-Avg=20.5,w01018-Min=18.0,w01018-Max=23.5,w01018-Cou=0.04", ItemVerdict::Pass},
        {"Cou not the sum", "w01018-Avg=20.5,w01018-Min=18.0,w01018-Max=23.5,w01018-Cou=0.066", ItemVerdict::Fail},
        {"Min not the least", "w01018-Avg=20.5,w01018-Min=19.5,w01018-Max=23.5,w01018-Cou=0.044", ItemVerdict::Fail},
        {"Max not the most", "w01018-Avg=20.5,w01018-Min=18.0,w01018-Max=22.0,w01018-Cou=0.044", ItemVerdict::Fail},
    };
    for (const Case& c : cases) {
        StatsRun s(a, b, c.hour);
        const auto items = by_id(vantrel::platform::acceptance::judge(profile(), s.run));
        EXPECT_EQ(items.at("stats.hour").verdict, c.hour_verdict) << c.what << ": " << items.at("stats.hour").detail;
        // An Avg of 20.5 stays between Min and Max in all the rows, and the hour was delivered in
        // each, so a wrong total must not spill over into these two items.
        EXPECT_EQ(items.at("stats.avg").verdict, ItemVerdict::Pass) << c.what;
        EXPECT_EQ(items.at("history.hour").verdict, ItemVerdict::Pass) << c.what;
    }
    // No hour held: not run, and it says why.
    StationRun none;
    none.connected = true;
    const auto items = by_id(vantrel::platform::acceptance::judge(profile(), none));
    EXPECT_EQ(items.at("stats.hour").verdict, ItemVerdict::NotRun);
    EXPECT_FALSE(items.at("stats.hour").detail.empty());
}

TEST(AcceptanceItems, AverageAndCouRules) {
    struct Case {
        const char* what;
        std::string minute;
        ItemVerdict avg, cou;
    };
    // The profile lists w01018 under discharge but not w01001. A minute of w01018 without a Cou
    // therefore fails, and so does one of w01001 that has a Cou. In the Avg rows, 23.0 is above
    // the Max 22.0 and 17.9 is just below the Min 18.0, while the Cou stays right, so one item
    // fails and the other does not.
    const std::vector<Case> cases = {
        {"good",
         "w01018-Avg=20.0,w01018-Min=18.0,w01018-Max=22.0,w01018-Cou=0.02;w01001-Avg=7.1,w01001-Min=7.0,w01001-Max=7.2",
         ItemVerdict::Pass, ItemVerdict::Pass},
        {"Avg above Max", "w01018-Avg=23.0,w01018-Min=18.0,w01018-Max=22.0,w01018-Cou=0.02", ItemVerdict::Fail,
         ItemVerdict::Pass},
        {"Avg below Min", "w01018-Avg=17.9,w01018-Min=18.0,w01018-Max=22.0,w01018-Cou=0.02", ItemVerdict::Fail,
         ItemVerdict::Pass},
        {"Cou of pH", "w01001-Avg=7.1,w01001-Min=7.0,w01001-Max=7.2,w01001-Cou=1", ItemVerdict::Pass,
         ItemVerdict::Fail},
        {"COD without Cou", "w01018-Avg=20.0,w01018-Min=18.0,w01018-Max=22.0", ItemVerdict::Pass, ItemVerdict::Fail},
    };
    for (const Case& c : cases) {
        StationRun run;
        run.connected = true;
        run.frames.push_back(
            station_frame(1, header("20260101120000000", "2051") + ";CP=&&DataTime=20260101115900;" + c.minute + "&&"));
        const auto items = by_id(vantrel::platform::acceptance::judge(profile(), run));
        EXPECT_EQ(items.at("stats.avg").verdict, c.avg) << c.what;
        EXPECT_EQ(items.at("stats.cou").verdict, c.cou) << c.what;
    }
}

TEST(AcceptanceItems, RealTimeGaps) {
    // RtdInterval=30 is half a minute, and with a minute of 1 s that makes an upload due every 0.5
    // s. The observed span from 0 to 100 covers all the times passed in. Counting from 100 keeps
    // the last part of the QN at three digits and gives each upload a QN of its own; equal ones
    // would look like resends.
    auto run_with = [](const std::vector<double>& times) {
        StationRun run;
        run.connected = true;
        run.observe_from = 0;
        run.observe_to = 100;
        run.sent.push_back({"interval", "1062 RtdInterval=30", "1062", "20260101115959000", "", 0, ""});
        int n = 0;
        for (double t : times)
            run.frames.push_back(station_frame(t, header("20260101120000" + std::to_string(100 + n++), "2011") +
                                                      ";CP=&&DataTime=20260101120000;w01018-Rtd=1.0,w01018-Flag=N&&"));
        return by_id(vantrel::platform::acceptance::judge(profile(), run));
    };
    // The gaps are 0.5, 0.55, 0.45 and 0.5 s, so a drift of 0.05 s is tolerated.
    EXPECT_EQ(run_with({1, 1.5, 2.05, 2.5, 3.0}).at("schedule.rtd").verdict, ItemVerdict::Pass);
    // The upload at 4.0 comes 2 s after the one before, four times the interval.
    const auto late = run_with({1, 1.5, 2.0, 4.0, 4.5, 5.0});
    EXPECT_EQ(late.at("schedule.rtd").verdict, ItemVerdict::Fail);
    EXPECT_EQ(late.at("schedule.rtd").evidence.size(), 2u);  // the two uploads around the gap
    // The second piece of evidence is the upload that ends the gap. Its header fields and CP must
    // come through decoded, and judge() has to add the command text, which the frame itself does
    // not carry. An absent key reads as "" and so fails the comparison.
    const vantrel::platform::acceptance::Evidence& e = late.at("schedule.rtd").evidence[1];
    EXPECT_DOUBLE_EQ(e.t, 4.0);
    EXPECT_EQ(e.fields.value("CN", ""), "2011");
    EXPECT_EQ(e.cp.value("w01018-Rtd", ""), "1.0");
    EXPECT_FALSE(e.command.empty());
    // The gaps are 0.5, 0.5, 2.0, 0.5 and 0.5 s. Their median is 0.5 and their mean 0.8, so a
    // single late upload must not shift the figure.
    EXPECT_NEAR(late.at("schedule.intervals").figures.value("median_rtd_gap_s", 0.0), 0.5, 1e-9);
    // A lone upload has no gap to measure. Within an observed span this counts as a failure, not
    // as an item that was not run.
    EXPECT_EQ(run_with({1}).at("schedule.rtd").verdict, ItemVerdict::Fail);
    // A resend (same QN) is no upload of its own.
    StationRun run;
    run.connected = true;
    run.observe_from = 0;
    run.observe_to = 100;
    for (double t : {1.0, 1.5, 1.6, 2.0}) {
        const std::string qn =
            t == 1.6 ? "20260101120000101" : "20260101120000" + std::to_string(static_cast<int>(t * 10) + 100);
        run.frames.push_back(
            station_frame(t, header(qn, "2011") + ";CP=&&DataTime=20260101120000;w01018-Rtd=1.0,w01018-Flag=N&&"));
    }
    EXPECT_EQ(by_id(vantrel::platform::acceptance::judge(profile(), run)).at("schedule.rtd").verdict,
              ItemVerdict::Fail);
}

TEST(AcceptanceItems, Resends) {
    struct Case {
        const char* what;
        std::vector<double> sends;  // the upload, then its copies
        ItemVerdict verdict;
    };
    // With a time-out of 1 s and two retries, copies at 11.05 and 12.1 come 1.05 s apart and use
    // up both. A copy after 0.2 s did not wait for the time-out, and the one at 13 is a third. No
    // copy at all fails too, since the answer to this upload was withheld and a retry was due.
    const std::vector<Case> cases = {
        {"two retries after the time-out", {10, 11.05, 12.1}, ItemVerdict::Pass},
        {"none", {10}, ItemVerdict::Fail},
        {"too soon", {10, 10.2}, ItemVerdict::Fail},
        {"more than the retries", {10, 11, 12, 13}, ItemVerdict::Fail},
    };
    for (const Case& c : cases) {
        Profile p = profile();
        p.over_time = 1;
        p.re_count = 2;
        StationRun run;
        run.connected = true;
        // Names the upload that was left unanswered. All the frames below carry this QN, which is
        // what makes the later ones copies of the first.
        run.withheld_qn = "20260101120000500";
        for (double t : c.sends)
            run.frames.push_back(station_frame(t, header(run.withheld_qn, "2011") + ";CP=&&w01018-Rtd=1.0&&"));
        EXPECT_EQ(by_id(vantrel::platform::acceptance::judge(p, run)).at("resend.retry").verdict, c.verdict) << c.what;
    }
    // After the 9014, nothing more.
    StationRun run;
    run.connected = true;
    // The stop was acknowledged at 11.5 and is watched until 14. The copy at 12.0 falls between
    // the two and fails the item. Once it is removed, the last one left is from 11.0, before the
    // acknowledgement, and the same run passes.
    run.stopped_qn = "20260101120000600";
    run.stop_acked = 11.5;
    run.stop_until = 14;
    for (double t : {10.0, 11.0, 12.0})
        run.frames.push_back(station_frame(t, header(run.stopped_qn, "2011") + ";CP=&&w01018-Rtd=1.0&&"));
    EXPECT_EQ(by_id(vantrel::platform::acceptance::judge(profile(), run)).at("resend.stop").verdict, ItemVerdict::Fail);
    run.frames.pop_back();
    EXPECT_EQ(by_id(vantrel::platform::acceptance::judge(profile(), run)).at("resend.stop").verdict, ItemVerdict::Pass);
}

TEST(AcceptanceItems, RequestsAndRefusals) {
    const std::string qn = "20260101120000700";
    // A plain request expects data under 1061. For the pw and mn probes that field is empty,
    // because a refused command owes no data.
    auto judged = [&](const std::vector<std::string>& answers, const char* purpose = "request") {
        StationRun run;
        run.connected = true;
        run.sent.push_back({purpose, "1061", "1061", qn, std::string(purpose) == "request" ? "1061" : "", 1, ""});
        double t = 1.1;
        // The time is raised before use, so the first answer arrives at about 1.2, after the
        // command sent at 1, and the others follow in list order.
        for (const auto& a : answers) run.frames.push_back(station_frame(t += 0.1, a));
        return by_id(vantrel::platform::acceptance::judge(profile(), run));
    };
    const std::string ready = header(qn, "9011", "4", "91") + ";CP=&&QnRtn=1&&";
    const std::string data = header(qn, "1061", "4") + ";CP=&&RtdInterval=30&&";
    const std::string done = header(qn, "9012", "4", "91") + ";CP=&&ExeRtn=1&&";
    // One complete exchange, then four that each lack something: the 9011, the data that 1061 asks
    // for, the closing 9012, and last an ExeRtn of 1, since a 9012 reporting 2 closes the exchange
    // without success.
    EXPECT_EQ(judged({ready, data, done}).at("dialogue.requests").verdict, ItemVerdict::Pass);
    EXPECT_EQ(judged({data, done}).at("dialogue.requests").verdict, ItemVerdict::Fail);
    EXPECT_EQ(judged({ready, done}).at("dialogue.requests").verdict, ItemVerdict::Fail);
    EXPECT_EQ(judged({ready, data}).at("dialogue.requests").verdict, ItemVerdict::Fail);
    EXPECT_EQ(judged({ready, data, header(qn, "9012", "4", "91") + ";CP=&&ExeRtn=2&&"}).at("dialogue.requests").verdict,
              ItemVerdict::Fail);
    const std::string refused = header(qn, "9011", "4", "91") + ";CP=&&QnRtn=3&&";
    // For the probes the aim is reversed: being refused is the pass, and a complete, successful
    // exchange is the failure. The number of the refusal counts as well, as the same answer passes
    // for pw and fails for mn.
    EXPECT_EQ(judged({refused}, "pw").at("dialogue.pw").verdict, ItemVerdict::Pass);
    EXPECT_EQ(judged({ready, data, done}, "pw").at("dialogue.pw").verdict, ItemVerdict::Fail);
    EXPECT_EQ(judged({refused, data}, "pw").at("dialogue.pw").verdict, ItemVerdict::Fail);  // refused, yet carried out
    EXPECT_EQ(judged({refused}, "mn").at("dialogue.mn").verdict, ItemVerdict::Fail);        // 4 is owed
}

// The numbers of one minute record (wastewater: COD in mg/L, flow in L/s):
// each fault lands on the item that checks it.
TEST(AcceptanceItems, NumbersOfAMinute) {
    // 17.50 L/s over 60 s is 1.050 m3; 22.3 mg/L in it 0.0234 kg.
    const std::string good =
        "w01018-Avg=22.3,w01018-Min=22.0,w01018-Max=22.5,w01018-Cou=0.0234;"
        "w00000-Avg=17.50,w00000-Min=17.40,w00000-Max=17.60,w00000-Cou=1.050";
    struct Case {
        const char* what;
        std::string minute, rtd;
        std::set<std::string> fails;
    };
    // The amounts are worked out over a full 60 s, even though the profile runs a minute in 1 s. A
    // flow of 63.00 is 17.50 times 3.6; as L/s it would give 3.780 m3, not 1.050, yet it lies
    // within its own Min and Max, so just the amount fails. A Cou of 23.4 is 1000 times too large.
    // The value 22.45 has a decimal too many but is below the Max 22.5, whereas 23.0 is well
    // formed and above it.
    const std::vector<Case> cases = {
        {"good", good, "w01018-Rtd=22.4,w00000-Rtd=17.45", {}},
        {"flow in m3/h",
         "w01018-Avg=22.3,w01018-Min=22.0,w01018-Max=22.5,w01018-Cou=0.0234;"
         "w00000-Avg=63.00,w00000-Min=62.64,w00000-Max=63.36,w00000-Cou=1.050",
         "w01018-Rtd=22.4,w00000-Rtd=63.00",
         {"stats.amount"}},
        {"COD in grams",
         "w01018-Avg=22.3,w01018-Min=22.0,w01018-Max=22.5,w01018-Cou=23.4;"
         "w00000-Avg=17.50,w00000-Min=17.40,w00000-Max=17.60,w00000-Cou=1.050",
         "w01018-Rtd=22.4,w00000-Rtd=17.45",
         {"stats.amount"}},
        {"two decimals of N5.1", good, "w01018-Rtd=22.45,w00000-Rtd=17.45", {"values.format"}},
        {"real-time value above the minute's Max", good, "w01018-Rtd=23.0,w00000-Rtd=17.45", {"stats.rtd"}},
    };
    for (const Case& c : cases) {
        StationRun run;
        run.connected = true;
        // Both frames carry the DataTime 11:59:00, which ties the real-time values to the minute
        // whose Min and Max they are held against.
        run.frames.push_back(
            station_frame(0.3, header("20260101115900300", "2011") + ";CP=&&DataTime=20260101115900;" + c.rtd + "&&"));
        run.frames.push_back(station_frame(
            1.1, header("20260101115901100", "2051") + ";CP=&&DataTime=20260101115900;" + c.minute + "&&"));
        const auto items = vantrel::platform::acceptance::judge(profile(), run);
        std::set<std::string> fails;
        for (const char* id : {"values.format", "stats.amount", "stats.rtd", "stats.avg", "stats.cou"})
            if (by_id(items).at(id).verdict == ItemVerdict::Fail) fails.insert(id);
        EXPECT_EQ(fails, c.fails) << c.what << ": " << by_id(items).at("stats.amount").detail;
        // An item that was not run would also stay out of the set of failures. Without this line
        // the good row could pass with no amount ever worked out.
        EXPECT_NE(by_id(items).at("stats.amount").verdict, ItemVerdict::NotRun) << c.what;
    }
}

// A day against its 24 hours, where the run holds them all.
TEST(AcceptanceItems, DayAgainstItsHours) {
    struct Case {
        const char* what;
        std::string day;
        int hours;
        ItemVerdict verdict;
    };
    // Every hour: Min 18.0 + h/10, Max 22.0, Cou 0.0210: the day's Cou is 0.5040.
    const std::vector<Case> cases = {
        {"the sum of its hours", "w01018-Min=18.0,w01018-Max=22.0,w01018-Cou=0.5040", 24, ItemVerdict::Pass},
        {"Cou not the sum", "w01018-Min=18.0,w01018-Max=22.0,w01018-Cou=0.4830", 24, ItemVerdict::Fail},
        {"Min not the least", "w01018-Min=18.5,w01018-Max=22.0,w01018-Cou=0.5040", 24, ItemVerdict::Fail},
        {"part of the day held", "w01018-Min=18.0,w01018-Max=22.0,w01018-Cou=0.4830", 23, ItemVerdict::NotRun},
    };
    for (const Case& c : cases) {
        StationRun run;
        run.connected = true;
        for (int h = 0; h < c.hours; ++h) {
            char stamp[32];
            // Two digits for the hour keep DataTime at 14 characters: hour 7 gives 20260101070000.
            std::snprintf(stamp, sizeof stamp, "20260101%02d0000", h);
            // 18 + h / 10 is integer division: the Min is 18.0 for hours 0 to 9, 19.0 for 10 to 19
            // and 20.0 after that, so the least of the day is found in its first hours. The QN
            // suffix 100 + h differs for each hour, so none is taken for a resend.
            run.frames.push_back(station_frame(
                1 + h, header("20260102000000" + std::to_string(100 + h), "2061") + ";CP=&&DataTime=" + stamp +
                           ";w01018-Min=" + std::to_string(18 + h / 10) + ".0,w01018-Max=22.0,w01018-Cou=0.0210&&"));
        }
        run.frames.push_back(
            station_frame(30, header("20260102000001000", "2031") + ";CP=&&DataTime=20260101000000;" + c.day + "&&"));
        const auto items = by_id(vantrel::platform::acceptance::judge(profile(), run));
        EXPECT_EQ(items.at("stats.day").verdict, c.verdict) << c.what << ": " << items.at("stats.day").detail;
    }
}

// The exchanges of the dialogue: order, subject, notifications, ranges.
TEST(AcceptanceItems, Exchanges) {
    const std::string qn = "20260101120000700";
    // Like the helper of the same name above, but the row chooses the command line and the CN its
    // data is due under; an empty one means that no data is due.
    auto judged = [&](const std::string& purpose, const std::string& line, const std::string& data_cn,
                      const std::vector<std::string>& answers) {
        StationRun run;
        run.connected = true;
        // The line has to begin with the four digits of its CN; what follows are the parameters
        // that the subject and range items need.
        const std::string cn = line.substr(0, 4);
        run.sent.push_back({purpose, line, cn, qn, data_cn, 1, ""});
        double t = 1.1;
        for (const auto& a : answers) run.frames.push_back(station_frame(t += 0.1, a));
        return by_id(vantrel::platform::acceptance::judge(profile(), run));
    };
    const std::string ready = header(qn, "9011", "4", "91") + ";CP=&&QnRtn=1&&";
    const std::string done = header(qn, "9012", "4", "91") + ";CP=&&ExeRtn=1&&";
    // Unlike the refusals of the previous test, this one comes in the 9012: the command was taken
    // on with QnRtn=1 and then not carried out.
    const std::string refused = header(qn, "9012", "4", "91") + ";CP=&&ExeRtn=3&&";
    const std::string ack = header(qn, "9013", "4", "91") + ";CP=&&&&";
    const std::string info = header(qn, "3020", "4") + ";CP=&&DataTime=20260101120000;PolId=w01018;i13001-Info=0-500&&";
    // This answer and the next each change one half of what was asked, first the InfoId and then
    // the PolId, so that both have to be compared.
    const std::string other_info =
        header(qn, "3020", "4") + ";CP=&&DataTime=20260101120000;PolId=w01018;i13003-Info=60&&";
    const std::string other_pol =
        header(qn, "3020", "4") + ";CP=&&DataTime=20260101120000;PolId=w21003;i13001-Info=1&&";
    const std::string req = "3020 PolId=w01018 InfoId=i13001";
    struct Case {
        const char* what;
        std::string purpose, line, data_cn;
        std::vector<std::string> answers;
        const char* item;
        ItemVerdict verdict;
    };
    // A row looks at a single item and ignores the rest. The same pair of 9011 and 9012 is a fault
    // for a notification, which owes a 9013, and for a setting out of range, which has to end with
    // a refusal. The row with 2022 has the purpose "request", so there the command itself decides
    // that a 9013 is enough.
    const std::vector<Case> cases = {
        {"in order", "request", req, "3020", {ready, info, done}, "dialogue.order", ItemVerdict::Pass},
        {"9011 after the data", "request", req, "3020", {info, ready, done}, "dialogue.order", ItemVerdict::Fail},
        {"data after the 9012", "request", req, "3020", {ready, done, info}, "dialogue.order", ItemVerdict::Fail},
        {"the InfoId asked", "request", req, "3020", {ready, info, done}, "dialogue.subject", ItemVerdict::Pass},
        {"another InfoId", "request", req, "3020", {ready, other_info, done}, "dialogue.subject", ItemVerdict::Fail},
        {"another PolId", "request", req, "3020", {ready, other_pol, done}, "dialogue.subject", ItemVerdict::Fail},
        {"notification", "notify", "2012", "", {ack}, "dialogue.notify", ItemVerdict::Pass},
        {"notification as a request", "notify", "2012", "", {ready, done}, "dialogue.notify", ItemVerdict::Fail},
        // A profiled notification is answered by its 9013 alone.
        {"profiled notification", "request", "2022", "", {ack}, "dialogue.requests", ItemVerdict::Pass},
        {"refused setting", "range", "1062 RtdInterval=10", "", {ready, refused}, "dialogue.ranges", ItemVerdict::Pass},
        {"out-of-range setting carried out",
         "range",
         "1062 RtdInterval=10",
         "",
         {ready, done},
         "dialogue.ranges",
         ItemVerdict::Fail},
    };
    for (const Case& c : cases) {
        const auto items = judged(c.purpose, c.line, c.data_cn, c.answers);
        EXPECT_EQ(items.at(c.item).verdict, c.verdict) << c.what << ": " << items.at(c.item).detail;
    }
}

// History answers: packets numbered 1..PNUM, records within the range, and
// every minute uploaded in a range inside them given.
TEST(AcceptanceItems, HistoryAnswers) {
    const std::string qn = "20260101120000800";
    // Each pair is the packet numbers as they stand in the header, or the word "upload", and the
    // DataTime of the record.
    auto judged = [&](const std::vector<std::pair<std::string, std::string>>& packets) {
        StationRun run;
        run.connected = true;
        // Four minute uploads, 11:59:00 to 11:59:03, show which records the station holds. The
        // range asked for below takes the middle two, so a record missing from the answer can be
        // told from one that never existed.
        for (int n = 0; n < 4; ++n) {
            const std::string dt = "2026010111590" + std::to_string(n);
            run.frames.push_back(
                station_frame(1 + n, header(dt + "500", "2051") + ";CP=&&DataTime=" + dt + ";w01018-Avg=1.0&&"));
        }
        run.sent.push_back(
            {"history-range", "2051 BeginTime=20260101115901 EndTime=20260101115902", "2051", qn, "2051", 10, ""});
        double t = 10;
        // "upload": the station's own minute upload, under the request's QN by chance.
        for (const auto& [numbers, dt] : packets)
            run.frames.push_back(station_frame(t += 0.1, header(qn, "2051", numbers == "upload" ? "5" : "6") +
                                                             (numbers == "upload" ? "" : numbers) +
                                                             ";CP=&&DataTime=" + dt + ";w01018-Avg=1.0&&"));
        return by_id(vantrel::platform::acceptance::judge(profile(), run));
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> packets;
        ItemVerdict range, numbers;
    };
    // Both ends of the range, 11:59:01 and 11:59:02, belong to it. The rows that fail on the range
    // are numbered correctly, and the row that fails on the numbers has both records, so neither
    // item hides the other. In the row with an upload, its record of 11:59:03 lies outside the
    // range and has no number; it passes because it is not part of the answer.
    const std::vector<Case> cases = {
        {"the range",
         {{";PNUM=2;PNO=1", "20260101115901"}, {";PNUM=2;PNO=2", "20260101115902"}},
         ItemVerdict::Pass,
         ItemVerdict::Pass},
        {"a record before the range",
         {{";PNUM=3;PNO=1", "20260101115900"},
          {";PNUM=3;PNO=2", "20260101115901"},
          {";PNUM=3;PNO=3", "20260101115902"}},
         ItemVerdict::Fail,
         ItemVerdict::Pass},
        {"a held record left out", {{";PNUM=1;PNO=1", "20260101115901"}}, ItemVerdict::Fail, ItemVerdict::Pass},
        {"an upload with the request's QN",
         {{";PNUM=2;PNO=1", "20260101115901"}, {";PNUM=2;PNO=2", "20260101115902"}, {"upload", "20260101115903"}},
         ItemVerdict::Pass,
         ItemVerdict::Pass},
        {"counted from 0, PNUM one short",
         {{";PNUM=1;PNO=0", "20260101115901"}, {";PNUM=1;PNO=1", "20260101115902"}},
         ItemVerdict::Pass,
         ItemVerdict::Fail},
    };
    for (const Case& c : cases) {
        const auto items = judged(c.packets);
        EXPECT_EQ(items.at("history.range").verdict, c.range) << c.what << ": " << items.at("history.range").detail;
        EXPECT_EQ(items.at("history.packets").verdict, c.numbers)
            << c.what << ": " << items.at("history.packets").detail;
    }
}

// A QN used again for other data, a DataTime ahead of the QN.
TEST(AcceptanceItems, QnAndDataTimeOfUploads) {
    struct Case {
        const char* what;
        std::vector<std::string> frames;
        const char* item;
        ItemVerdict verdict;
    };
    const std::string a = header("20260101120000100", "2011") + ";CP=&&DataTime=20260101120000;w01018-Rtd=1.0&&";
    // What makes a resend is the same QN with the same data: the identical frame twice passes, but
    // a change from 1.0 to 2.0 under one QN does not. The first 14 digits of the QN are its
    // second. A DataTime equal to it passes, and 12:01:00 under a QN of 12:00:00 is a minute
    // ahead.
    const std::vector<Case> cases = {
        {"a resend", {a, a}, "uploads.qn", ItemVerdict::Pass},
        {"other data, same QN",
         {a, header("20260101120000100", "2011") + ";CP=&&DataTime=20260101120000;w01018-Rtd=2.0&&"},
         "uploads.qn",
         ItemVerdict::Fail},
        {"DataTime of the QN's second", {a}, "frame.datatime", ItemVerdict::Pass},
        {"DataTime ahead",
         {header("20260101120000100", "2021") + ";CP=&&DataTime=20260101120100;SB1-RS=1&&"},
         "frame.datatime",
         ItemVerdict::Fail},
    };
    for (const Case& c : cases) {
        StationRun run;
        run.connected = true;
        double t = 1;
        for (const auto& f : c.frames) run.frames.push_back(station_frame(t += 1, f));
        const auto items = by_id(vantrel::platform::acceptance::judge(profile(), run));
        EXPECT_EQ(items.at(c.item).verdict, c.verdict) << c.what << ": " << items.at(c.item).detail;
    }
}

// After the outage: a resend and what the station made before it do not
// count as going on, and do not fail it once a new upload follows.
TEST(AcceptanceItems, ReconnectAfterAnOutage) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, std::string>> after;  // arrival, QN
        ItemVerdict verdict;
    };
    const std::string old_qn = "20260101120000100";
    // The time in the QN decides, not the arrival. The link is back at 12:00:20.5, so the QN of
    // 12:00:21.5 is new. The one of 12:00:12 also arrives after the reconnect, at 21, but was made
    // during the outage and does not count.
    const std::vector<Case> cases = {
        {"a resend, then a new upload", {{21, old_qn}, {22, "20260101120021500"}}, ItemVerdict::Pass},
        {"only the resend", {{21, old_qn}}, ItemVerdict::Fail},
        {"only what it made during the outage", {{21, "20260101120012000"}}, ItemVerdict::Fail},
        {"nothing", {}, ItemVerdict::Fail},
    };
    for (const Case& c : cases) {
        StationRun run;
        run.connected = true;
        run.frames.push_back(station_frame(10, header(old_qn, "2011") + ";CP=&&w01018-Rtd=1.0&&"));
        run.closed = 11;
        run.reopened = 20;
        run.reconnected = 20.5;
        double wall = 0;
        // This mark has to be on the clock of the QNs, so it is read from the same kind of local
        // time text. The text has no fraction, hence the half second added afterwards to match
        // 20.5.
        vantrel::common::parse_local_time("20260101120020", wall);
        run.reconnected_wall = wall + 0.5;
        for (const auto& [t, qn] : c.after)
            run.frames.push_back(station_frame(t, header(qn, "2011") + ";CP=&&w01018-Rtd=1.0&&"));
        const auto items = by_id(vantrel::platform::acceptance::judge(profile(), run));
        EXPECT_EQ(items.at("robust.reconnect").verdict, c.verdict)
            << c.what << ": " << items.at("robust.reconnect").detail;
    }
}

TEST(AcceptanceItems, VerdictOfTheRunAndReports) {
    std::vector<Item> items(2);
    items[0].id = "frame.qn";
    items[0].verdict = ItemVerdict::Pass;
    items[1].id = "history.day";
    items[1].verdict = ItemVerdict::Fail;
    items[1].required = false;
    // Holds characters that XML and HTML reserve, so that both reports have to escape them.
    items[1].detail = "<none> & more";
    vantrel::platform::acceptance::Evidence ev;
    ev.t = 1.5;
    ev.wall = 1.8e9;
    ev.frame = "##0010QN=1;CN=2011";
    ev.fields = {{"QN", "1"}, {"CN", "2011"}};
    ev.cp = {{"w01018-Rtd", "1.0"}};
    ev.command = "upload real-time data";
    ev.note = "a <note>";
    items[1].evidence.push_back(ev);
    EXPECT_TRUE(vantrel::platform::acceptance::accepted(items));  // an advisory item does not decide
    items[1].required = true;
    EXPECT_FALSE(vantrel::platform::acceptance::accepted(items));
    items[1].verdict = ItemVerdict::NotRun;
    EXPECT_FALSE(vantrel::platform::acceptance::accepted(items));  // a required item must have run
    // Set back to a failure, because the reports below are expected to count exactly one.
    items[1].verdict = ItemVerdict::Fail;

    const Profile p = profile();
    vantrel::platform::acceptance::ReportHeader h;
    // The header keeps a pointer, so the profile has to outlive the calls that write the reports.
    h.profile = &p;
    h.profile_path = "p.json";
    const std::string junit = vantrel::platform::acceptance::junit_xml(h, items);
    EXPECT_NE(junit.find("failures=\"1\""), std::string::npos);
    // The match runs up to the closing quote, so the attribute must hold the whole detail and
    // nothing more.
    EXPECT_NE(junit.find("<failure message=\"&lt;none&gt; &amp; more\""), std::string::npos) << junit;
    const std::string html = vantrel::platform::acceptance::report_html(h, items);
    // The raw text must be gone, not merely joined by an escaped copy, so both are looked for.
    EXPECT_EQ(html.find("<none>"), std::string::npos);
    EXPECT_NE(html.find("&lt;none&gt;"), std::string::npos);
    EXPECT_NE(html.find("不通过"), std::string::npos);
    const auto json = vantrel::platform::acceptance::report_json(h, items);
    // Other programs may read this report by its keys, so a renamed key or a new version number
    // shows up here.
    EXPECT_EQ(json["report_version"], 1);
    EXPECT_EQ(json["accepted"], false);
    EXPECT_EQ(json["summary"]["fail"], 1);
    EXPECT_EQ(json["items"][1]["verdict"], "fail");
    EXPECT_EQ(json["items"][1]["evidence"][0]["cp"]["w01018-Rtd"], "1.0");
    // The evidence above names no sender, so this is what the report says when nothing else is
    // set.
    EXPECT_EQ(json["items"][1]["evidence"][0]["from"], "station");
    EXPECT_NE(html.find("a &lt;note&gt;"), std::string::npos);
}

TEST(AcceptanceItems, NoStationRunsNothing) {
    StationRun run;
    const auto items = vantrel::platform::acceptance::judge(profile(), run);
    // Even without a station, judge() gives one item for each id, in the order of item_ids(), so a
    // report lists the checks that did not take place as well.
    EXPECT_EQ(items.size(), vantrel::platform::acceptance::item_ids().size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].id, vantrel::platform::acceptance::item_ids()[i]);
        EXPECT_EQ(items[i].verdict, ItemVerdict::NotRun) << items[i].id;
    }
    // Nothing failed here, yet the run is not accepted, because required items that were not run
    // count against it.
    EXPECT_FALSE(vantrel::platform::acceptance::accepted(items));
}

}  // namespace
