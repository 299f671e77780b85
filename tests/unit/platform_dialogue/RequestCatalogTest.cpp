/*
 * Covers the way from a typed request line to the segment sent to a station. parse_request looks
 * up the request by name or CN, fills in header fields and defaults and refuses what cannot be
 * sent; request_segment then writes the text under a given QN. The same catalogue is compared with
 * the command table in the test data. Parameter ranges are tested at two strengths: range_notes
 * only remarks on a parsed request, while check_request_params refuses. QnClock supplies the QNs,
 * which must differ even within one millisecond.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tools/platform/dialogue/QnClock.h"
#include "tools/platform/dialogue/RequestCatalog.h"

namespace {

using vantrel::platform::parse_request;
using vantrel::platform::Request;
using vantrel::platform::StationIdentity;

// A fixed whole second, so that default times can be worked out exactly and the QnClock test can
// add its own milliseconds.
const auto kNow = std::chrono::system_clock::from_time_t(1700000000);

// Expected times go through the same local_time_text as the code under test, so the rows hold in
// whatever time zone the test runs.
std::string local(int seconds_before) {
    return vantrel::platform::local_time_text(kNow - std::chrono::seconds(seconds_before));
}

// Given parameters come first, in the order typed, and missing defaults follow. In the
// history-hour row EndTime therefore stands before BeginTime, and that default BeginTime is one
// day before now, not before the EndTime given. PW, MN and Flag given on the line replace header
// fields and do not appear in CP. An Info value is sent under a name made with the InfoId, as in
// i13004-Info. A four-digit code outside the catalogue, such as 3099, is accepted with the code as
// its name.
TEST(RequestCatalog, BuildsTheSegmentOfEachRequest) {
    const std::string who = "PW=123456;MN=MN01;Flag=5;CP=&&";
    struct Row {
        std::string line;
        std::string cn;
        std::string name;
        std::string rest;  // after "ST=32;CN=<cn>;"
    } rows[] = {
        {"get-time", "1011", "get-time", who + "&&"},
        {"1011", "1011", "get-time", who + "&&"},
        {"set-time", "1012", "set-time", who + "SystemTime=" + local(0) + "&&"},
        {"set-time SystemTime=20240101120000", "1012", "set-time", who + "SystemTime=20240101120000&&"},
        {"get-rtd-interval", "1061", "get-rtd-interval", who + "&&"},
        {"set-rtd-interval RtdInterval=30", "1062", "set-rtd-interval", who + "RtdInterval=30&&"},
        {"get-min-interval", "1063", "get-min-interval", who + "&&"},
        {"set-min-interval MinInterval=10", "1064", "set-min-interval", who + "MinInterval=10&&"},
        {"start-rtd", "2011", "start-rtd", who + "&&"},
        {"stop-rtd", "2012", "stop-rtd", who + "&&"},
        {"start-status", "2021", "start-status", who + "&&"},
        {"stop-status", "2022", "stop-status", who + "&&"},
        {"history-day", "2031", "history-day", who + "BeginTime=" + local(7 * 86400) + ";EndTime=" + local(0) + "&&"},
        {"history-minute", "2051", "history-minute", who + "BeginTime=" + local(3600) + ";EndTime=" + local(0) + "&&"},
        {"history-hour EndTime=20240102000000", "2061", "history-hour",
         who + "EndTime=20240102000000;BeginTime=" + local(86400) + "&&"},
        {"set-timeout OverTime=5 ReCount=3", "1000", "set-timeout", who + "OverTime=5;ReCount=3&&"},
        {"get-time PW=000000", "1011", "get-time", "PW=000000;MN=MN01;Flag=5;CP=&&&&"},
        {"get-time MN=OTHER Flag=4", "1011", "get-time", "PW=123456;MN=OTHER;Flag=4;CP=&&&&"},
        {"3020 PolId=w01018 InfoId=i13004", "3020", "get-info", who + "PolId=w01018;InfoId=i13004&&"},
        {"set-password NewPW=654321", "1072", "set-password", who + "NewPW=654321&&"},
        {"history-runtime", "2041", "history-runtime",
         who + "BeginTime=" + local(7 * 86400) + ";EndTime=" + local(0) + "&&"},
        {"calibrate PolId=w01018", "3011", "calibrate", who + "PolId=w01018&&"},
        {"set-info PolId=w01018 InfoId=i13004 Info=165.0", "3021", "set-info",
         who + "PolId=w01018;InfoId=i13004;i13004-Info=165.0&&"},
        {"3099 X=1", "3099", "3099", who + "X=1&&"},
    };
    StationIdentity id;
    // Only the MN is set; the PW=123456 and Flag=5 in the expected segments are defaults.
    id.mn = "MN01";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Request r;
        std::string error;
        ASSERT_TRUE(parse_request(row.line, id, kNow, r, error)) << error;
        EXPECT_EQ(r.cn, row.cn);
        EXPECT_EQ(r.name, row.name);
        EXPECT_EQ(vantrel::platform::request_segment(r, "20240101120000000"),
                  "QN=20240101120000000;ST=32;CN=" + row.cn + ";" + row.rest);
    }
}

// The refused lines are an empty one, an unknown name, a code of three digits, an item without a
// value sign or without a name, values holding ; or &&, which would break up the segment, an
// attempt to set CN, and requests that lack a required parameter.
TEST(RequestCatalog, RefusesWhatCannotBeARequest) {
    for (const char* line : {"", "get-times", "101", "get-time QN", "get-time =1", "get-time a=b;c", "get-time a=&&",
                             "set-rtd-interval", "set-timeout OverTime=5", "get-time CN=1012", "set-password",
                             "calibrate", "get-info PolId=w01018", "set-info PolId=w01018 InfoId=i13004"}) {
        SCOPED_TRACE(line);
        Request r;
        std::string error;
        EXPECT_FALSE(parse_request(line, StationIdentity{}, kNow, r, error));
        // The message is shown to the user, so a refusal must never come without one.
        EXPECT_FALSE(error.empty());
    }
}

// Table 9 of the standard (tests/data/hj212-2017-commands.csv): every command
// the platform sends is in the catalogue with the command type it has there.
TEST(RequestCatalog, HoldsEveryRequestAndNotificationOfTheCommandTable) {
    std::ifstream in(std::string(VANTREL_TEST_DATA) + "/hj212-2017-commands.csv");
    ASSERT_TRUE(in) << "table 9 data";
    std::map<std::string, std::string> expected;  // CN -> "request" / "notification"
    std::string line;
    // The first line holds the column headings and is skipped.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        std::string cell;
        while (std::getline(row, cell, ',')) cells.push_back(cell);
        // Column 10 is the direction; the text kept here means from the platform to the site. The
        // size test comes first because shorter rows have no column 10 or 11 to read.
        if (cells.size() < 12 || cells[10] != "上位→现场") continue;
        // Column 1 is the CN and column 11 the command type; the text compared here means
        // notification command. Everything else sent by the platform counts as a request.
        expected[cells[1]] = cells[11] == "通知命令" ? "notification" : "request";
    }
    // Guards the reading itself: if the file's columns or wording changed, few or no rows would
    // match and the comparison would say little.
    ASSERT_EQ(expected.size(), 27u) << "platform-to-station commands of table 9";
    std::set<std::string> catalogued;
    for (const vantrel::platform::RequestKind& k : vantrel::platform::request_kinds()) {
        catalogued.insert(k.cn);
        const auto want = expected.find(k.cn);
        ASSERT_NE(want, expected.end()) << k.cn << " is no platform command of table 9";
        EXPECT_EQ(k.command_type, want->second) << k.cn;
        // Comparing addresses shows that the lookup returns the catalogue's own entry. It also
        // fails if two entries share a CN, since one CN can lead to one of them only.
        EXPECT_EQ(vantrel::platform::request_kind(k.cn), &k);
    }
    // The loop has shown that each catalogued CN is in the table, so equal sizes mean that none of
    // the table is left out.
    EXPECT_EQ(catalogued.size(), expected.size());
}

// Values are tried on both sides of the limits, for example 30 and 29, or 3600 and 3601.
// MinInterval is a list of choices, so 7 is refused although it lies between 1 and 30. Times need
// 14 digits and a real calendar date: month 13 and a text of 13 digits both fail.
TEST(RequestCatalog, ParametersKeepTheStandardsRanges) {
    struct Row {
        std::string cn, param, value;
        bool ok;
    } rows[] = {
        {"1062", "RtdInterval", "30", true},
        {"1062", "RtdInterval", "3600", true},
        {"1062", "RtdInterval", "29", false},
        {"1062", "RtdInterval", "5", false},
        {"1062", "RtdInterval", "3601", false},
        {"1062", "RtdInterval", "60.5", false},
        {"1062", "RtdInterval", "", false},
        {"1064", "MinInterval", "1", true},
        {"1064", "MinInterval", "30", true},
        {"1064", "MinInterval", "12", true},
        {"1064", "MinInterval", "7", false},
        {"1064", "MinInterval", "60", false},
        {"1000", "OverTime", "99", true},
        {"1000", "OverTime", "100", false},
        {"1000", "OverTime", "0", false},
        {"1000", "ReCount", "1", true},
        {"1000", "ReCount", "0", false},
        {"1000", "ReCount", "10x", false},
        {"1012", "SystemTime", "20261218120000", true},
        {"1012", "SystemTime", "20261318120000", false},
        {"1012", "SystemTime", "2026121812000", false},
        {"1072", "NewPW", "654321", true},
        {"1072", "NewPW", "6543210", false},
        {"3016", "CTime", "24", true},
        {"3016", "CTime", "25", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cn + " " + row.param + "=" + row.value);
        const vantrel::platform::RequestKind* kind = vantrel::platform::request_kind(row.cn);
        ASSERT_NE(kind, nullptr);
        const vantrel::platform::RequestParam* param = nullptr;
        for (const auto& p : kind->params)
            if (p.name == row.param) param = &p;
        // Stops the row here if the catalogue no longer has the parameter; the next call
        // dereferences the pointer.
        ASSERT_NE(param, nullptr);
        std::string reason;
        EXPECT_EQ(vantrel::platform::param_in_range(*param, row.value, reason), row.ok);
        // The reason is filled exactly when the value is refused, so callers may test either one.
        EXPECT_EQ(reason.empty(), row.ok) << reason;
    }
}

// Values outside a range still parse, so that they can be sent to a station on purpose;
// range_notes gives one note for each such value, in parameter order. Defaults bring no note, and
// neither does a parameter the catalogue does not know, such as X.
TEST(RequestCatalog, SaysWhatLiesOutsideTheStandardsRanges) {
    struct Row {
        std::string line;
        std::vector<std::string> notes;
    } rows[] = {
        {"set-rtd-interval RtdInterval=30", {}},
        {"set-rtd-interval RtdInterval=5", {"RtdInterval must be a whole number from 30 to 3600"}},
        {"set-timeout OverTime=100 ReCount=0",
         {"OverTime must be a whole number from 1 to 99", "ReCount must be a whole number from 1 to 99"}},
        {"set-min-interval MinInterval=7", {"MinInterval must be one of 1 2 3 4 5 6 10 12 15 20 30"}},
        {"set-time SystemTime=20261218250000", {"SystemTime must be a time YYYYMMDDhhmmss"}},
        {"history-minute", {}},
        {"get-time X=1", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Request r;
        std::string error;
        ASSERT_TRUE(parse_request(row.line, StationIdentity{}, kNow, r, error)) << error;
        EXPECT_EQ(vantrel::platform::range_notes(r), row.notes);
    }
}

// Asked five times at the same instant, the clock moves on by 1 ms each time: 998, 999, then 000,
// 001 and 002 of the next second. Once real time has passed the last QN given, it returns to real
// time, as the last check shows.
TEST(QnClock, GivesAFreshQnForEveryRequest) {
    vantrel::platform::QnClock clock;
    const auto t = kNow + std::chrono::milliseconds(998);
    std::set<std::string> seen;
    std::string last;
    for (int i = 0; i < 5; ++i) {
        const std::string qn = clock.next(t);
        ASSERT_EQ(qn.size(), 17u);
        // QNs have a fixed width of 17 digits, 14 for the time and 3 for the milliseconds, so
        // comparing them as text is comparing them by time. The empty starting value is less than
        // any of them.
        EXPECT_GT(qn, last);
        last = qn;
        seen.insert(qn);
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(*seen.begin(), vantrel::platform::local_time_text(kNow) + "998");
    EXPECT_EQ(*seen.rbegin(), vantrel::platform::local_time_text(kNow + std::chrono::seconds(1)) + "002")
        << "milliseconds carry into the next second";
    EXPECT_EQ(clock.next(t + std::chrono::seconds(5)),
              vantrel::platform::local_time_text(kNow + std::chrono::seconds(5)) + "998");
}

}  // namespace

namespace {

// What the page's forms and the web API refuse before anything is sent:
// the ranges and choices of the standard.
TEST(RequestCatalog, ParamsCheckedAgainstWhatTheStandardAllows) {
    using Given = std::vector<std::pair<std::string, std::string>>;
    // The error is compared word for word, so changing a message means changing these rows.
    struct Case {
        const char* request;
        Given given;
        const char* error;  // empty: accepted
    };
    // Unlike parse_request, this check refuses values outside the range and parameters the request
    // does not take. Header overrides such as PW are let through, and a parameter with a default
    // may be left out.
    const Case cases[] = {
        {"set-rtd-interval", {{"RtdInterval", "30"}}, ""},
        {"set-rtd-interval", {{"RtdInterval", "3600"}}, ""},
        {"set-rtd-interval",
         {{"RtdInterval", "29"}},
         "RtdInterval=29: RtdInterval must be a whole number from 30 to 3600"},
        {"set-rtd-interval",
         {{"RtdInterval", "60.5"}},
         "RtdInterval=60.5: RtdInterval must be a whole number from 30 to 3600"},
        {"set-rtd-interval", {}, "set-rtd-interval needs RtdInterval"},
        {"set-rtd-interval", {{"RtdInterval", "60"}, {"PW", "000000"}}, ""},  // a header override
        {"set-min-interval", {{"MinInterval", "15"}}, ""},
        {"set-min-interval",
         {{"MinInterval", "7"}},
         "MinInterval=7: MinInterval must be one of 1 2 3 4 5 6 10 12 15 20 30"},
        {"set-timeout", {{"OverTime", "10"}, {"ReCount", "3"}}, ""},
        {"set-timeout", {{"OverTime", "10"}}, "set-timeout needs ReCount"},
        {"set-timeout",
         {{"OverTime", "100"}, {"ReCount", "3"}},
         "OverTime=100: OverTime must be a whole number from 1 to 99"},
        {"set-timeout",
         {{"OverTime", "0"}, {"ReCount", "3"}},
         "OverTime=0: OverTime must be a whole number from 1 to 99"},
        {"history-minute", {}, ""},  // the range has defaults
        {"history-minute", {{"BeginTime", "20260902080000"}, {"EndTime", "20260902090000"}}, ""},
        {"history-minute",
         {{"BeginTime", "20261302080000"}},
         "BeginTime=20261302080000: BeginTime must be a time YYYYMMDDhhmmss"},
        {"history-minute",
         {{"BeginTime", "2026090208"}},
         "BeginTime=2026090208: BeginTime must be a time YYYYMMDDhhmmss"},
        {"get-time", {{"RtdInterval", "60"}}, "get-time takes no parameter RtdInterval"},
        {"set-time", {{"SystemTime", "20260902083000"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const vantrel::platform::RequestKind* kind = vantrel::platform::find_request_kind(c.request);
        ASSERT_NE(kind, nullptr);
        std::string error;
        EXPECT_EQ(vantrel::platform::check_request_params(*kind, c.given, error), std::string(c.error).empty());
        EXPECT_EQ(error, c.error);
    }
    // find_request_kind accepts a name or a CN and gives null for anything unknown, so callers
    // have to check before using the result.
    EXPECT_EQ(vantrel::platform::find_request_kind("bogus"), nullptr);
    ASSERT_NE(vantrel::platform::find_request_kind("1062"), nullptr);
    EXPECT_STREQ(vantrel::platform::find_request_kind("1062")->name, "set-rtd-interval");
    EXPECT_STREQ(vantrel::platform::find_request_kind("stop-rtd")->command_type, "notification");
}

}  // namespace
