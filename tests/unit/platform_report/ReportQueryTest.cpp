/*
 * Fills a store with frames that each differ in one respect and checks which of them
 * read_report_records() picks for a station and window. frame() writes the rows, day_window()
 * turns a date into the window, and the query joins the two. first_seen_ms() is checked on the
 * same rows.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/TempStore.h"
#include "tools/platform/report/ReportQuery.h"
#include "tools/platform/store/StoreSchema.h"

namespace {

using vantrel::platform::ReportRecord;
using vantrel::platform::ReportWindow;
using vantrel::platform::SqlDb;

// A store with frames of two stations, of several kinds and verdicts.
class ReportQuery : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(vantrel::platform::open_store_file(db, store.path(), error)) << error;
        // Only frames 1 and 2 should be read. The next five each fail one condition: verdict, kind
        // of message, station, time, and having a number. Their numbers differ from the wanted
        // ones, so a wrongly chosen record shows in the failure.
        frame(1, 1000, "ok", "2061", "A1", "20261218010000", "w01018", "Avg", "30", "N");
        frame(2, 2000, "ok", "2051", "A1", "20261218010500", "w01018", "Avg", "31", "");
        frame(3, 3000, "bad-crc", "2061", "A1", "20261218020000", "w01018", "Avg", "99", "N");
        frame(4, 4000, "ok", "9014", "A1", "20261218020000", "w01018", "Avg", "98", "N");
        frame(5, 5000, "ok", "2061", "B2", "20261218020000", "w01018", "Avg", "97", "N");
        frame(6, 6000, "ok", "2061", "A1", "20261219000000", "w01018", "Avg", "96", "N");  // the next day
        frame(7, 7000, "ok", "2061", "A1", "20261218030000", "w01018", "Flag", "N", "N");  // no number
    }
    void TearDown() override { db.close(); }

    // Writes one frames row and one items row tied to it by the id, which must therefore be new on
    // each call.
    void frame(int id, long ms, const char* verdict, const char* cn, const char* mn, const char* data_time,
               const char* code, const char* field, const char* value, const char* flag) {
        char sql[1024];
        // Arguments are placed between quotes as they are, so none may hold an apostrophe. A value
        // of "N" stores NULL as the number and an empty flag stores NULL. The temporary string
        // behind c_str() lives until the call ends, long enough for snprintf.
        std::snprintf(sql, sizeof sql,
                      "INSERT INTO frames (id, ms, time, station, verdict, raw, cn, mn) VALUES (%d, %ld, 't', 1, '%s', "
                      "x'00', '%s', '%s'); INSERT INTO items (frame, mn, code, field, value, number, flag, data_time) "
                      "VALUES (%d, '%s', '%s', '%s', '%s', %s, %s, '%s');",
                      id, ms, verdict, cn, mn, id, mn, code, field, value, std::string(value) == "N" ? "NULL" : value,
                      *flag ? ("'" + std::string(flag) + "'").c_str() : "NULL", data_time);
        std::string error;
        ASSERT_TRUE(db.exec(sql, error)) << error;
    }

    vantrel::testsupport::TempStore store;
    SqlDb db;
};

TEST_F(ReportQuery, ReadsTheStationsValidDataOfTheWindow) {
    ReportWindow day;
    // The window ends at the next midnight, exclusive, which is exactly the data time of frame 6.
    ASSERT_TRUE(vantrel::platform::day_window("2026-12-18", day));
    std::vector<ReportRecord> records;
    std::string error;
    ASSERT_TRUE(vantrel::platform::read_report_records(db, "A1", day, records, error)) << error;
    ASSERT_EQ(records.size(), 2u) << "not the bad frame, the reply, the other station, the next day or a flag";
    EXPECT_EQ(records[0].cn, "2061");
    EXPECT_EQ(records[0].number, 30);
    EXPECT_EQ(records[0].flag, "N");
    EXPECT_EQ(records[1].cn, "2051");
    // A NULL flag in the store is read back as an empty string.
    EXPECT_EQ(records[1].flag, "");
    EXPECT_EQ(records[1].data_time_ms - records[0].data_time_ms, 5 * 60000);
    // This is the time the station's earliest frame was received, not its data time; a station
    // without frames gives no value.
    EXPECT_EQ(vantrel::platform::first_seen_ms(db, "A1"), 1000);
    EXPECT_FALSE(vantrel::platform::first_seen_ms(db, "C3"));
}

}  // namespace
