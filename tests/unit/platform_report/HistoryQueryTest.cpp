/*
 * Runs query_history() on a store filled with one day of minute records and checks the points it
 * returns. A request names station, factor, kind, a window without its end, and the most points
 * wanted. If the records fit, each becomes a point; otherwise they are merged into buckets of
 * equal length. The fixture builds a new store for each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "tests/support/TempStore.h"
#include "tools/common/FrameRecord.h"
#include "tools/platform/report/HistoryQuery.h"
#include "tools/platform/store/StoreSchema.h"

namespace {

using vantrel::platform::HistoryRequest;
using vantrel::platform::HistoryResult;
using vantrel::platform::query_history;
using vantrel::platform::SqlDb;

constexpr std::int64_t kMin = 60000;

// A store holding a day of one station's minute data: COD rising 0..1439
// with Min = Avg - 1 and Max = Avg + 1, one dip to -100 at 12:34.
class HistoryQuery : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(vantrel::platform::open_store_file(db, store.path(), error)) << error;
        day_start = *vantrel::common::data_time_ms("20261218000000");
        // One transaction around all the inserts spares SQLite a separate commit for each
        // statement.
        ASSERT_TRUE(db.exec("BEGIN", error));
        for (int m = 0; m < 1440; ++m) {
            const double avg = m == 12 * 60 + 34 ? -100 : m;
            char dt[32];
            std::snprintf(dt, sizeof dt, "20261218%02d%02d00", m / 60, m % 60);
            // snprintf cuts off what does not fit, so the statements, with their four item rows,
            // must stay below 1024 characters.
            char sql[1024];
            std::snprintf(
                sql, sizeof sql,
                "INSERT INTO frames (id, ms, time, station, verdict, raw, cn, mn) VALUES (%d, %d, 't', 1, 'ok', "
                "x'00', '2051', 'A1');"
                "INSERT INTO items (frame, mn, code, field, value, number, data_time) VALUES "
                "(%d, 'A1', 'w01018', 'Avg', '', %g, '%s'), (%d, 'A1', 'w01018', 'Min', '', %g, '%s'),"
                "(%d, 'A1', 'w01018', 'Max', '', %g, '%s'), (%d, 'A1', 'w21003', 'Avg', '', 7, '%s');",
                m + 1, m, m + 1, avg, dt, m + 1, avg - 1, dt, m + 1, avg + 1, dt, m + 1, dt);
            ASSERT_TRUE(db.exec(sql, error)) << error;
        }
        ASSERT_TRUE(db.exec("COMMIT", error));
    }
    void TearDown() override { db.close(); }

    vantrel::testsupport::TempStore store;
    SqlDb db;
    std::int64_t day_start = 0;
};

TEST_F(HistoryQuery, FewRecordsComeAsTheyAre) {
    HistoryResult r;
    std::string error;
    // Minutes 60 to 69 lie in the window and 70 does not: 10 records, well below the 1000 allowed.
    // A bucket length of 0 marks points that were not merged.
    ASSERT_TRUE(
        query_history(db, {"A1", "w01018", "2051", day_start + 60 * kMin, day_start + 70 * kMin, 1000}, r, error))
        << error;
    ASSERT_EQ(r.points.size(), 10u);
    EXPECT_EQ(r.bucket_ms, 0);
    EXPECT_EQ(r.points[0].t_ms, day_start + 60 * kMin);
    // One point is put together from three item rows of the same time: Avg gives the value, Min
    // and Max the bounds.
    EXPECT_EQ(r.points[0].value, 60);
    EXPECT_EQ(r.points[0].min, 59);
    EXPECT_EQ(r.points[0].max, 61);
}

TEST_F(HistoryQuery, ManyRecordsAreBucketedWithoutLosingExtremes) {
    HistoryResult r;
    std::string error;
    ASSERT_TRUE(query_history(db, {"A1", "w01018", "2051", day_start, day_start + 1440 * kMin, 48}, r, error)) << error;
    EXPECT_EQ(r.records, 1440u);
    ASSERT_EQ(r.points.size(), 48u);
    // 1440 minutes over 48 points makes 30 minutes a bucket.
    EXPECT_EQ(r.bucket_ms, 30 * kMin);
    // The half-hour holding 12:34 keeps the dip as its least value.
    const auto& noon = r.points[25];
    // 12:34 is minute 754, and 754 / 30 rounds down to bucket 25, which starts at minute 750.
    EXPECT_EQ(noon.t_ms, day_start + 750 * kMin);
    // The bounds come from the Min and Max rows, not from the averages: -100 - 1 = -101 here, and
    // minute 779 gives 779 + 1 = 780.
    EXPECT_EQ(noon.min, -101);
    EXPECT_EQ(noon.max, 780);
    EXPECT_EQ(noon.records, 30u);
    EXPECT_EQ(r.points.back().max, 1440);
}

TEST_F(HistoryQuery, RefusesWhatCannotBeAsked) {
    HistoryResult r;
    std::string error;
    // A kind without history, an empty window and an empty MN are errors. A valid request that
    // finds no records succeeds with no points, so callers must treat the two differently.
    EXPECT_FALSE(query_history(db, {"A1", "w01018", "9014", day_start, day_start + kMin, 10}, r, error));
    EXPECT_FALSE(query_history(db, {"A1", "w01018", "2051", day_start, day_start, 10}, r, error));
    EXPECT_FALSE(query_history(db, {"", "w01018", "2051", day_start, day_start + kMin, 10}, r, error));
    ASSERT_TRUE(query_history(db, {"A1", "w01018", "2061", day_start, day_start + 1440 * kMin, 10}, r, error));
    EXPECT_TRUE(r.points.empty()) << "no hour data";
}

}  // namespace
