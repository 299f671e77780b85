/*
 * Calls the history, report and completeness answers directly, with a store path and query
 * parameters, and checks the status and body that come back. The fixture builds a new store before
 * each test and keeps only its path, which is what the answers are given. Both rows carry data
 * times on 18 December 2026, at 01:00 and 02:00, with values 40 and 60, and the expected points,
 * average and hour counts all follow from them. Refusals are checked by status alone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/support/TempStore.h"
#include "tools/common/FrameRecord.h"
#include "tools/platform/store/StoreSchema.h"
#include "tools/platform/web/WebHistory.h"

namespace {

using vantrel::platform::completeness_answer;
using vantrel::platform::history_answer;
using vantrel::platform::report_answer;
using vantrel::platform::WebParams;

// A store with two hours of one station's COD.
class WebHistory : public ::testing::Test {
protected:
    // The frames arrive at 1 and 2 ms since 1970, far from the day in their items' data_time, so a
    // test that finds them by day relies on the data time and not on arrival. An ASSERT that fails
    // here also keeps the test body from running.
    void SetUp() override {
        store_path = store.path();
        vantrel::platform::SqlDb db;
        std::string error;
        ASSERT_TRUE(vantrel::platform::open_store_file(db, store_path, error)) << error;
        ASSERT_TRUE(
            db.exec("INSERT INTO frames (id, ms, time, station, verdict, raw, cn, mn) VALUES "
                    "(1, 1, 't', 1, 'ok', x'00', '2061', 'A1'), (2, 2, 't', 1, 'ok', x'00', '2061', 'A1');"
                    "INSERT INTO items (frame, mn, code, field, value, number, flag, data_time) VALUES "
                    "(1, 'A1', 'w01018', 'Avg', '40', 40, 'N', '20261218010000'),"
                    "(2, 'A1', 'w01018', 'Avg', '60', 60, 'N', '20261218020000');",
                    error))
            << error;
        day_start = *vantrel::common::data_time_ms("20261218000000");
    }

    // Leaves points out altogether when it is empty, so such a query also covers the case where
    // the parameter is absent.
    WebParams params(const std::string& from, const std::string& to, const std::string& points = "") {
        WebParams p{{"mn", "A1"}, {"code", "w01018"}, {"cn", "2061"}, {"from", from}, {"to", to}};
        if (!points.empty()) p.emplace("points", points);
        return p;
    }

    vantrel::testsupport::TempStore store;
    std::string store_path;
    std::int64_t day_start = 0;
};

TEST_F(WebHistory, AnswersAFactorsHistory) {
    // 86400000 ms is 24 hours, so the range holds both rows. The later one, 60, must come second.
    const auto a = history_answer(store_path, params(std::to_string(day_start), std::to_string(day_start + 86400000)));
    ASSERT_EQ(a.status, 200) << a.body;
    const auto j = nlohmann::json::parse(a.body);
    ASSERT_EQ(j["points"].size(), 2u);
    EXPECT_EQ(j["points"][1]["value"], 60);
    EXPECT_EQ(j["records"], 2);
}

TEST_F(WebHistory, RefusesWhatIsNotAskedRight) {
    // The range is one second long and in order, so each case below is refused for its own fault
    // alone.
    const std::string from = std::to_string(day_start), to = std::to_string(day_start + 1000);
    struct Case {
        const char* what;
        WebParams p;
        int status;
    };
    WebParams twice = params(from, to);
    // Adds a second mn beside A1, while the cases below overwrite the value in place and so still
    // hold each key once.
    twice.emplace("mn", "B2");
    WebParams bad_mn = params(from, to);
    bad_mn.find("mn")->second = "A-1";
    WebParams bad_code = params(from, to);
    bad_code.find("code")->second = "w01018' OR 1=1";
    WebParams bad_cn = params(from, to);
    bad_cn.find("cn")->second = "9014";
    const Case cases[] = {
        {"hex time", params("0x10", to), 400},
        {"negative time", params("-1", to), 400},
        {"reversed range", params(to, from), 400},
        {"points 0", params(from, to, "0"), 400},
        {"points over the cap", params(from, to, "5001"), 400},
        {"a parameter twice", twice, 400},
        {"no MN", bad_mn, 400},
        {"a code that is no code", bad_code, 400},
        {"a kind that is no data kind", bad_cn, 400},
    };
    for (const auto& c : cases) EXPECT_EQ(history_answer(store_path, c.p).status, c.status) << c.what;
    // An empty path means there is no store and gives 404; a path that cannot be opened gives 503.
    EXPECT_EQ(history_answer("", params(from, to)).status, 404) << "no store";
    EXPECT_EQ(history_answer("/nonexistent/store.db", params(from, to)).status, 503);
}

TEST_F(WebHistory, AnswersAReportPage) {
    auto a = report_answer(store_path, {{"mn", "A1"}, {"day", "2026-12-18"}, {"lang", "en"}}, {});
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.type, "text/html; charset=utf-8");
    EXPECT_NE(a.body.find("Daily report"), std::string::npos);
    EXPECT_NE(a.body.find("50.0"), std::string::npos) << "the day's Avg of 40 and 60";
    // A day and a month together are refused, as is a day that has the right shape but is not in
    // the calendar. A well-formed MN without data gives 404 instead.
    EXPECT_EQ(report_answer(store_path, {{"mn", "A1"}, {"day", "2026-12-18"}, {"month", "2026-12"}}, {}).status, 400);
    EXPECT_EQ(report_answer(store_path, {{"mn", "A1"}, {"day", "2026-12-32"}}, {}).status, 400);
    EXPECT_EQ(report_answer(store_path, {{"mn", "A1"}, {"day", "2026-12-18"}, {"lang", "fr"}}, {}).status, 400);
    EXPECT_EQ(report_answer(store_path, {{"mn", "Z9"}, {"month", "2026-12"}}, {}).status, 404);
}

TEST_F(WebHistory, AnswersADaysCompleteness) {
    // First seen at 1 ms since 1970: the whole day is expected; two of its
    // 24 hours came.
    const std::int64_t end_of_day = day_start + 86400000;
    // The last argument is the current time, 5 ms after the day ends, so no hour is still to come.
    const auto a = completeness_answer(store_path, {{"mn", "A1"}, {"day", "2026-12-18"}}, end_of_day + 5);
    ASSERT_EQ(a.status, 200) << a.body;
    const auto j = nlohmann::json::parse(a.body);
    const auto& hours = j["kinds"]["2061"];
    EXPECT_EQ(hours["expected"], 24);
    EXPECT_EQ(hours["received"], 2);
    EXPECT_DOUBLE_EQ(hours["transmission_rate"].get<double>(), 2.0 / 24);
    // Counts gaps, not hours: the 22 absent hours form two runs.
    EXPECT_EQ(hours["missing"].size(), 2u) << "before 01:00 and after 02:00";
    EXPECT_EQ(j["threshold"], 0.9);
    EXPECT_EQ(completeness_answer(store_path, {{"mn", "A1"}}, 0).status, 400);
    EXPECT_EQ(completeness_answer("", {{"mn", "A1"}, {"day", "2026-12-18"}}, 0).status, 404);
}

}  // namespace
