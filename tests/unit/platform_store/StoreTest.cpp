/*
 * Drives the store end to end: uploads become frame events, observe() queues them, a writer thread
 * commits them to a SQLite file, and the result is checked through the store's own figures, a
 * separate read-only connection or the exported CSV. Writing happens in the background, so a test
 * calls flush() or close(), or lets the store go out of scope, before it counts rows. Each store
 * has a temporary folder of its own, so no test sees another's data. Slow, full and damaged stores
 * are made for real, with a lock, a size limit or overwritten bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "tests/unit/platform_dialogue/FrameEvents.h"
#include "tools/platform/dialogue/Events.h"
#include "tools/platform/store/Footprint.h"
#include "tools/platform/store/Store.h"
#include "tools/platform/store/StoreExport.h"
#include "tools/platform/store/StoreRows.h"
#include "tools/platform/store/StoreSchema.h"

namespace {

using platformtest::frame_event;
using platformtest::upload;
using vantrel::common::Event;

// A fresh folder per test, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp replaces the Xs in place, so the template has to be a writable array.
        char name[] = "/tmp/vantrel-store-XXXXXX";
        path = ::mkdtemp(name);
    }
    // Tests declare the folder before the store, so on leaving the scope the store is destroyed
    // first and the folder after it. The error code keeps a failed removal from throwing out of a
    // destructor.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Read in binary and whole, so that two readings compare byte for byte.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns the first column of the first row, or -1 if the query fails or yields no row. A missing
// table therefore cannot pass for an expected count of 0. The connection is read-only, so a check
// can neither create nor change the file.
long long count(const std::string& db_path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    // The statement goes before the connection, because sqlite3_close refuses to close while one
    // is still unfinalized.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

// Runs SQL on a new file or on an existing store, whichever the path names. A failed ASSERT leaves
// only this helper, not the test that called it.
void make_sqlite(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// An item's flag and DataTime are gathered from its neighbours: the Flag of a factor applies to
// all fields of that factor, even those written before it, and DataTime applies to the items of
// the upload without becoming an item itself.
TEST(StoreRows, SplitsCpItemsIntoCodeFieldNumberFlagAndDataTime) {
    struct Row {
        std::string code, field, value;
        // Empty when the text is no finite number; the text itself is kept in value either way.
        std::optional<double> number;
        std::string flag, data_time;
    };
    struct Case {
        std::string cp;
        std::vector<Row> rows;
    };
    const std::string t = "20260101120000";
    // "nan" and "1e999" look like numbers but are not finite, so they keep their text and get no
    // number, while "-3e2" becomes -300. SystemTime has no "-field" part, so its field is empty
    // and its digits count as a plain number.
    const std::vector<Case> cases = {
        {"DataTime=" + t + ";a21026-Rtd=12.5,a21026-Flag=N",
         {{"a21026", "Rtd", "12.5", 12.5, "N", t}, {"a21026", "Flag", "N", std::nullopt, "N", t}}},
        {"a01012-Rtd=abc;a01013-Rtd=-3e2",
         {{"a01012", "Rtd", "abc", std::nullopt, "", ""}, {"a01013", "Rtd", "-3e2", -300.0, "", ""}}},
        {"SystemTime=" + t, {{"SystemTime", "", t, 20260101120000.0, "", ""}}},
        {"w01018-Rtd=nan,w01018-Avg=1e999,w01018-Flag=D",
         {{"w01018", "Rtd", "nan", std::nullopt, "D", ""},
          {"w01018", "Avg", "1e999", std::nullopt, "D", ""},
          {"w01018", "Flag", "D", std::nullopt, "D", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        const vantrel::platform::FrameRow row = vantrel::platform::frame_row(frame_event(3, upload("MN1", c.cp)));
        EXPECT_EQ(row.verdict, "ok");
        EXPECT_EQ(row.mn, "MN1");
        EXPECT_EQ(row.cn, "2011");
        EXPECT_EQ(row.flag, "5");
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(row.items.size(), c.rows.size());
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const auto& got = row.items[i];
            const auto& want = c.rows[i];
            SCOPED_TRACE(want.code + "-" + want.field);
            EXPECT_EQ(got.code, want.code);
            EXPECT_EQ(got.field, want.field);
            EXPECT_EQ(got.value, want.value);
            EXPECT_EQ(got.number, want.number);
            EXPECT_EQ(got.flag, want.flag);
            EXPECT_EQ(got.data_time, want.data_time);
        }
    }
}

// A DataTime has 14 digits and whole seconds; anything else is no time of a
// row, and the store falls back to when the upload came.
TEST(StoreRows, DataTimeIsFourteenDigitsOfARealTime) {
    using vantrel::platform::data_time_ms;
    // Later times are compared with this one instead of with absolute figures, so the test fixes
    // the distance between times and not the zone they are read in.
    const auto base = data_time_ms("20251218124001");
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ(*base % 1000, 0);
    EXPECT_EQ(data_time_ms("20251218124002").value_or(0) - *base, 1000);
    EXPECT_EQ(data_time_ms("20251219124001").value_or(0) - *base, 86400 * 1000);
    // In turn: empty, 13 digits, 17 digits, a trailing blank, 30 February, hour 24 with minute 60,
    // a letter and a sign. The last two have the right length, so counting characters alone would
    // accept them.
    for (const char* text : {"", "2025121812400", "20251218124001123", "20251218124001 ", "20250230120000",
                             "20251218246001", "2025121812a001", "+0251218124001"}) {
        EXPECT_FALSE(data_time_ms(text).has_value()) << '"' << text << '"';
    }
}

TEST(Store, KeepsFramesItemsExchangesAndAnswersSeries) {
    TempDir dir;
    const std::string db = dir.path + "/run.db";
    {
        vantrel::platform::Store store;
        std::string error;
        ASSERT_TRUE(store.open(db, {}, error)) << error;
        // The connect event comes first because it is what carries the peer; the frame rows of
        // station 1 are checked for that address below.
        store.observe(Event{{"event", "connect"}, {"station", 1}, {"peer", "127.0.0.1:4000"}});
        // Five uploads a second apart with the values 0.5 to 4.5, so a value tells which upload it
        // came from.
        for (int i = 0; i < 5; ++i)
            store.observe(frame_event(1, upload("MN1", "DataTime=2026010112000" + std::to_string(i) +
                                                           ";a21026-Rtd=" + std::to_string(i) + ".5,a21026-Flag=N")));
        std::string bad = upload("MN1", "a21026-Rtd=9");
        // Changes one digit of the CRC into another valid digit: the frame stays whole and is
        // kept, but with the verdict bad-crc.
        bad[bad.size() - 4] = bad[bad.size() - 4] == '0' ? '1' : '0';
        store.observe(frame_event(1, bad));
        store.observe(Event{{"event", "exchange"},
                            {"station", 1},
                            {"qn", "Q1"},
                            {"cn", "1011"},
                            {"request", "get-time"},
                            {"outcome", "done"},
                            {"attempts", 1},
                            {"latency_ms", 42}});
        store.flush();
        // At most 3 points are asked for: the newest three come back with the oldest first, 2.5,
        // 3.5 and 4.5. The 9 from the damaged frame, though sent last, is not among them.
        const auto points = store.series("MN1", "a21026", "Rtd", 0, 3);
        ASSERT_EQ(points.size(), 3u);
        EXPECT_DOUBLE_EQ(points.front().value, 2.5);
        EXPECT_DOUBLE_EQ(points.back().value, 4.5);
        EXPECT_EQ(points.back().flag, "N");
        EXPECT_TRUE(store.series("MN2", "a21026", "Rtd", 0, 10).empty());
        const auto stats = store.stats();
        // Five good frames and the damaged one: a frame that fails its check is still stored and
        // counted.
        EXPECT_EQ(stats.frames, 6);
        EXPECT_EQ(stats.exchanges, 1);
    }
    EXPECT_EQ(count(db, "SELECT count(*) FROM frames WHERE verdict = 'ok' AND peer = '127.0.0.1:4000'"), 5);
    EXPECT_EQ(count(db, "SELECT count(*) FROM frames WHERE verdict = 'bad-crc'"), 1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM items WHERE mn = 'MN1' AND field = 'Rtd' AND flag = 'N'"), 5);
    // The frame is kept raw and complete, so the stored length equals that of the upload as sent.
    EXPECT_EQ(count(db, "SELECT length(raw) FROM frames WHERE id = 1"),
              static_cast<long long>(upload("MN1", "DataTime=20260101120000;a21026-Rtd=0.5,a21026-Flag=N").size()));
    // The exchange event names only its station; the MN in its row is the one that station's
    // frames carried.
    EXPECT_EQ(count(db, "SELECT latency_ms FROM exchanges WHERE outcome = 'done' AND mn = 'MN1'"), 42);
    // These two marks in the file's header are what a later open goes by to tell its own file and
    // its version.
    EXPECT_EQ(count(db, "PRAGMA user_version"), vantrel::platform::kStoreSchemaVersion);
    EXPECT_EQ(count(db, "PRAGMA application_id"), vantrel::platform::kStoreApplicationId);
}

TEST(Store, RetentionKeepsTheNewestRowsAndTheirItems) {
    TempDir dir;
    const std::string db = dir.path + "/run.db";
    vantrel::platform::Store store;
    std::string error;
    // The limit is three rows, with no size limit set.
    ASSERT_TRUE(store.open(db, vantrel::platform::StoreLimits{0, 3}, error)) << error;
    for (int i = 0; i < 10; ++i) store.observe(frame_event(1, upload("MN1", "a21026-Rtd=" + std::to_string(i))));
    // Retention has been applied once close() returns, so the counts below need no waiting.
    store.close();
    EXPECT_EQ(count(db, "SELECT count(*) FROM frames"), 3);
    // The uploads carry 0 to 9 as their values; with three kept, 7, 8 and 9 remain. A smallest
    // value of 7 shows that the oldest went, not just any seven.
    EXPECT_EQ(count(db, "SELECT min(number) FROM items"), 7);
    // Items go together with their frame; none may be left pointing at a frame that is gone.
    EXPECT_EQ(count(db, "SELECT count(*) FROM items WHERE frame NOT IN (SELECT id FROM frames)"), 0);
}

// The row of a frame comes from the record the station made, not from
// the event's text: the two are told apart here by their MN.
TEST(Store, WritesAFrameFromItsRecord) {
    TempDir dir;
    const std::string db = dir.path + "/run.db";
    vantrel::platform::Store store;
    std::string error;
    ASSERT_TRUE(store.open(db, {}, error)) << error;
    vantrel::platform::Piece piece;
    piece.kind = vantrel::platform::Piece::Kind::Candidate;
    piece.bytes = upload("MN-RECORD", "a21026-Rtd=4.5");
    const vantrel::common::FrameRecordPtr record = vantrel::platform::frame_record(piece);
    // Event and record are made to disagree on purpose: with the same upload in both, the row
    // could not show which one was used.
    store.observe(frame_event(1, upload("MN-EVENT", "a21026-Rtd=1")), record);
    store.close();
    EXPECT_EQ(count(db, "SELECT count(*) FROM frames WHERE mn = 'MN-RECORD'"), 1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM items WHERE mn = 'MN-RECORD' AND number = 4.5"), 1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM frames WHERE mn = 'MN-EVENT'"), 0);
}

TEST(Store, ReopensItsOwnFileAndAddsToIt) {
    TempDir dir;
    const std::string db = dir.path + "/run.db";
    // The store is destroyed at the end of each turn, which writes out what is queued. Two rows
    // afterwards mean that the second open neither emptied nor replaced the file.
    for (int run = 0; run < 2; ++run) {
        vantrel::platform::Store store;
        std::string error;
        ASSERT_TRUE(store.open(db, {}, error)) << error;
        store.observe(frame_event(1, upload("MN1", "a21026-Rtd=1")));
    }
    EXPECT_EQ(count(db, "SELECT count(*) FROM frames"), 2);
}

// A store of ours that is damaged (pages overwritten, cut short) or whose
// tables someone changed is refused when opened, with a message, and left
// as it was; export refuses it too.
TEST(Store, RefusesADamagedStoreAndLeavesItAsItWas) {
    // Each case does one kind of damage; a null sql, or a 0 for an offset or size, means that this
    // kind is left out.
    struct Case {
        const char* name;
        const char* sql;            // run on the store, or
        std::int64_t overwrite_at;  // a page overwritten from here (past the file's header), or
        std::int64_t cut_to;        // the file cut to this size
        const char* message;
    };
    const Case cases[] = {
        {"no items table", "DROP TABLE items", 0, 0, "table items is missing"},
        {"no frames table", "DROP TABLE frames", 0, 0, "table frames is missing"},
        {"no exchanges table", "DROP TABLE exchanges", 0, 0, "table exchanges is missing"},
        {"a column dropped", "ALTER TABLE exchanges DROP COLUMN detail", 0, 0, "column exchanges.detail is missing"},
        {"a page overwritten", nullptr, 3 * 4096, 0, "is damaged"},
        {"cut short", nullptr, 0, 5 * 4096, "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string db = dir.path + "/run.db";
        {
            vantrel::platform::Store store;
            std::string error;
            ASSERT_TRUE(store.open(db, {}, error)) << error;
            // 400 frames with two items each make the file long enough for the overwritten page
            // and the cut to hit pages in use.
            for (int i = 0; i < 400; ++i)
                store.observe(frame_event(1, upload("MN1", "a21026-Rtd=" + std::to_string(i) + ",a21026-Flag=N")));
        }
        // The run ended cleanly: everything is in the main file.
        ASSERT_GT(std::filesystem::file_size(db), 12u * 4096) << "the store must span many pages";
        // Dropping a table or column through SQLite leaves a perfectly valid database, so these
        // cases are found only by comparing the tables with the expected ones, not by an integrity
        // check.
        if (c.sql) make_sqlite(db, c.sql);
        if (c.overwrite_at > 0) {
            // Opened for reading as well as writing: with out alone the file would be truncated to
            // nothing first, which would be another kind of damage.
            std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(c.overwrite_at);
            const std::string junk(4096, '\xA5');
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
        if (c.cut_to > 0) std::filesystem::resize_file(db, static_cast<std::uintmax_t>(c.cut_to));
        // Taken after the damage, so the comparisons below show whether the refused open or the
        // export changed a single byte.
        const std::string before = read_file(db);
        vantrel::platform::Store store;
        std::string error;
        EXPECT_FALSE(store.open(db, {}, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("not touched"), std::string::npos) << error;
        // SQLite's reason in one line, and whole: its first line is only
        // "*** in database main ***".
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(error.find("*** in database main ***)"), std::string::npos) << error;
        EXPECT_EQ(read_file(db), before);
        std::vector<std::string> written;
        error.clear();
        EXPECT_FALSE(vantrel::platform::export_csv(db, dir.path + "/csv", written, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The refusal comes before any table is written, so no partial export is left looking like
        // a complete one.
        EXPECT_TRUE(written.empty());
        EXPECT_EQ(read_file(db), before);
    }
}

// Data replies wait for the store: when_stored says true only once the
// uploads before it are committed, and false for every one that is not,
// from the first failed write on. The store goes on once there is room.
TEST(Store, TellsWhetherAnUploadWasStoredAndGoesOnWhenThereIsRoom) {
    TempDir dir;
    const std::string db = dir.path + "/run.db";
    vantrel::platform::StoreLimits limits;
    limits.max_mib = 1;     // a disk that fills up
    limits.max_rows = 300;  // and retention that makes room again
    vantrel::platform::Store store;
    std::vector<std::pair<bool, std::string>> health;
    std::mutex health_mutex;
    // The store may call this from its writer thread while the test reads the list, hence the
    // mutex.
    store.on_health([&](bool ok, const std::string& message) {
        std::lock_guard<std::mutex> lock(health_mutex);
        health.emplace_back(ok, message);
    });
    std::string error;
    ASSERT_TRUE(store.open(db, limits, error)) << error;
    // Makes the store fill quickly: 1 MiB divided by 900 bytes is about 1165 uploads at the very
    // most, well under the 3000 tries below.
    const std::string big(900, 'x');
    std::vector<int> answers;  // 1 stored, 0 not, -1 not told yet
    std::mutex answers_mutex;
    auto upload_one = [&](int i) {
        store.observe(
            frame_event(1, upload("MN1", "a21026-Rtd=" + std::to_string(i) + ",a21026-Flag=N;x-Info=" + big)));
        std::size_t slot;
        {
            std::lock_guard<std::mutex> lock(answers_mutex);
            // The slot is taken before the question is asked and captured by value, so a late
            // answer still lands on its own upload after the vector has grown.
            slot = answers.size();
            answers.push_back(-1);
        }
        // Asked with the mutex free: a store can answer within this very call, and the callback
        // would then wait for a lock its own thread holds.
        store.when_stored([&, slot](bool stored) {
            std::lock_guard<std::mutex> lock(answers_mutex);
            answers[slot] = stored ? 1 : 0;
        });
        // Flushing after each upload keeps them from being gathered into one big batch, so the
        // first refusal shows up close to where the store got full.
        store.flush();
    };
    int i = 0;
    for (; i < 3000; ++i) {
        upload_one(i);
        std::lock_guard<std::mutex> lock(answers_mutex);
        if (answers.back() == 0) break;
    }
    // Leaving the loop with i below 3000 means that an upload was answered with "not stored".
    ASSERT_LT(i, 3000) << "a 1 MiB store never filled up";
    // Retention may have dropped old rows already; the newest id is the
    // number of frames ever committed (a rolled-back insert takes none).
    const long long stored_before = count(db, "SELECT max(id) FROM frames");
    {
        std::lock_guard<std::mutex> lock(answers_mutex);
        ASSERT_EQ(static_cast<long long>(std::count(answers.begin(), answers.end(), 1)), stored_before)
            << "every upload said to be stored is in the file, and no other";
        EXPECT_EQ(std::count(answers.begin(), answers.end(), -1), 0) << "every upload was answered";
    }
    {
        std::lock_guard<std::mutex> lock(health_mutex);
        // One message for the whole outage: health is told when it changes, not for each write
        // that fails.
        ASSERT_EQ(health.size(), 1u);
        EXPECT_FALSE(health[0].first);
        EXPECT_NE(health[0].second.find("cannot write the store"), std::string::npos) << health[0].second;
        EXPECT_NE(health[0].second.find("full"), std::string::npos) << health[0].second;
    }
    // Retention runs every two seconds and frees room: uploads are stored
    // again.
    bool again = false;
    // Up to 100 waits of 100 ms, about ten seconds, which gives retention several of its
    // two-second rounds.
    for (int tries = 0; tries < 100 && !again; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Stored again without reopening: the same store object has to recover by itself.
        upload_one(++i);
        std::lock_guard<std::mutex> lock(answers_mutex);
        again = answers.back() == 1;
    }
    EXPECT_TRUE(again) << "the store did not go on once there was room";
    std::lock_guard<std::mutex> lock(health_mutex);
    // Exactly one message for the failure and one for the recovery, however many uploads failed in
    // between.
    ASSERT_EQ(health.size(), 2u);
    EXPECT_TRUE(health[1].first);
    EXPECT_NE(health[1].second.find("is written again"), std::string::npos) << health[1].second;
}

// A missing log counts as size 0, since SQLite may delete the file once it is no longer needed.
// The error code makes that an ordinary result instead of an exception.
std::uintmax_t wal_size(const std::string& db) {
    std::error_code missing;
    const std::uintmax_t size = std::filesystem::file_size(db + "-wal", missing);
    return missing ? 0 : size;
}

// Each acknowledged upload is a transaction of its own: the write-ahead log
// must be folded back into the store as it goes, not only at the end, or a
// small disk fills with it.
TEST(Store, KeepsTheWriteAheadLogUnderItsBoundAndEmptiesItWhenIdle) {
    // Run without a size limit and with one of 8 MiB; the bound on the log is the same constant in
    // both.
    for (const int max_mib : {0, 8}) {
        SCOPED_TRACE("max_mib " + std::to_string(max_mib));
        TempDir dir;
        const std::string db = dir.path + "/run.db";
        vantrel::platform::StoreLimits limits;
        limits.max_mib = max_mib;
        vantrel::platform::Store store;
        std::string error;
        ASSERT_TRUE(store.open(db, limits, error)) << error;
        const std::string info(600, 'x');
        std::uintmax_t largest = 0;
        int stored = 0;
        for (int i = 0; i < 1500; ++i) {
            store.observe(frame_event(1, upload("MN1", "a21026-Rtd=" + std::to_string(i) +
                                                           ",a21026-Flag=N;x-Info=" + info + std::to_string(i))));
            // Told on the writer thread, maybe after flush() returned.
            auto told = std::make_shared<std::promise<bool>>();
            std::future<bool> answer = told->get_future();
            store.when_stored([told](bool ok) { told->set_value(ok); });
            // Waiting here before the next upload forces a commit for each one. Without it the
            // writer would gather many into one transaction and the log would hardly be put to the
            // test.
            ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
            stored += answer.get() ? 1 : 0;
            // Measured after each commit, so growth in the middle of the run is caught and not
            // just the size at the end.
            largest = std::max(largest, wal_size(db));
        }
        EXPECT_EQ(stored, 1500);
        EXPECT_GT(largest, 0u) << "the store writes through its write-ahead log";
        EXPECT_LE(largest, vantrel::platform::kStoreWalBoundBytes);
        // Idle: the log is emptied into the store.
        std::uintmax_t idle = wal_size(db);
        // Gives the idle store up to five seconds, 50 waits of 100 ms, and stops as soon as the
        // log is empty.
        for (int tries = 0; tries < 50 && idle > 0; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            idle = wal_size(db);
        }
        EXPECT_EQ(idle, 0u) << "the log is not emptied when the store is idle";
        store.close();
        // Folding the log back must not lose anything: all the acknowledged uploads are in the
        // main file.
        EXPECT_EQ(count(db, "SELECT count(*) FROM frames"), 1500);
    }
}

// A closed store, and an event the full queue had to drop, are never told
// as stored.
TEST(Store, NeverTellsAClosedStoreAsStored) {
    TempDir dir;
    vantrel::platform::Store store;
    std::string error;
    ASSERT_TRUE(store.open(dir.path + "/run.db", {}, error)) << error;
    store.observe(frame_event(1, upload("MN1", "a21026-Rtd=1")));
    store.close();
    // Optional, so that "never answered" can be told from an answer of false.
    std::optional<bool> told;
    store.when_stored([&](bool stored) { told = stored; });
    ASSERT_TRUE(told.has_value()) << "a closed store answers at once";
    EXPECT_FALSE(*told);
}

// Holds the store's file locked for writing, as another writer would:
// the store's writer waits (its busy timeout is 2 s) and its queue fills.
struct WriteLock {
    sqlite3* db = nullptr;
    // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would take it only at the first
    // write and would hold nobody up.
    explicit WriteLock(const std::string& path) {
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    // May be called early and again by the destructor; the null pointer turns the second call into
    // nothing.
    void release() {
        if (!db) return;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        db = nullptr;
    }
    ~WriteLock() { release(); }
};

// Uploads waiting for their data reply are written in a few transactions,
// each reply told only once its upload is committed.
TEST(Store, WritesWaitingUploadsInFewTransactionsAndTellsEachAfterItsCommit) {
    TempDir dir;
    const std::string db = dir.path + "/run.db";
    vantrel::platform::Store store;
    std::string error;
    ASSERT_TRUE(store.open(db, {}, error)) << error;
    // A first upload is committed before counting starts, so the batches and frames below are
    // measured from a settled state with one frame stored.
    store.observe(frame_event(1, upload("MN1", "a21026-Rtd=0")));
    store.flush();
    const long long batches_before = store.stats().batches;
    constexpr int kUploads = 1000;
    // For each upload, the number of committed frames at the moment its answer came. This is what
    // proves the order of commit and answer.
    std::vector<long long> committed_when_told(kUploads, -1);
    std::vector<int> told(kUploads, -1);
    std::mutex told_mutex;
    {
        // While this lock is held no transaction of the writer can go through, so the uploads pile
        // up and are there to be gathered. It ends with the block, and only then can the commits
        // happen.
        WriteLock lock(db);
        for (int i = 0; i < kUploads; ++i) {
            store.observe(frame_event(1, upload("MN1", "a21026-Rtd=" + std::to_string(i + 1))));
            store.when_stored([&, i](bool stored) {
                // The figures are read inside the callback, before the test's own mutex is taken.
                // The store must therefore have counted the batch before it tells anyone, and must
                // let its figures be read from a callback.
                const long long frames = store.stats().frames;
                std::lock_guard<std::mutex> guard(told_mutex);
                told[i] = stored ? 1 : 0;
                committed_when_told[i] = frames;
            });
        }
        std::lock_guard<std::mutex> guard(told_mutex);
        EXPECT_EQ(std::count(told.begin(), told.end(), 1), 0) << "nothing is told stored before its commit";
    }
    store.flush();
    const vantrel::platform::Store::Stats stats = store.stats();
    EXPECT_EQ(stats.frames, kUploads + 1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM frames"), kUploads + 1);
    // Not exactly one: the writer may already have picked up the first few uploads when the lock
    // stopped it, and the rest follow in later batches.
    EXPECT_LE(stats.batches - batches_before, 3) << "one transaction per batch, not per upload";
    std::lock_guard<std::mutex> guard(told_mutex);
    for (int i = 0; i < kUploads; ++i) {
        ASSERT_EQ(told[i], 1) << "upload " << i;
        // The first frame, then this one and all before it.
        EXPECT_GE(committed_when_told[i], i + 2) << "upload " << i << " told before its commit";
    }
}

// A data reply that waited over a second for its commit is told, and so
// is the first one on time again.
TEST(Store, TellsWhenDataRepliesWaitTooLongForTheirCommit) {
    TempDir dir;
    const std::string db = dir.path + "/run.db";
    vantrel::platform::Store store;
    std::mutex lag_mutex;
    // Records only the changes: true when replies fall behind, false when they are on time again.
    std::vector<bool> lag;
    store.on_lag([&](bool behind, const std::string&) {
        std::lock_guard<std::mutex> lock(lag_mutex);
        lag.push_back(behind);
    });
    std::string error;
    ASSERT_TRUE(store.open(db, {}, error)) << error;
    auto upload_and_wait = [&](int i) {
        store.observe(frame_event(1, upload("MN1", "a21026-Rtd=" + std::to_string(i))));
        std::optional<bool> told;
        std::mutex told_mutex;
        store.when_stored([&](bool stored) {
            std::lock_guard<std::mutex> lock(told_mutex);
            told = stored;
        });
        store.flush();
        std::lock_guard<std::mutex> lock(told_mutex);
        EXPECT_EQ(told, std::optional<bool>(true)) << "upload " << i;
    };
    // An upload on time from the start must say nothing; the list checked at the end begins with
    // the late one.
    upload_and_wait(1);
    {
        WriteLock lock(db);
        // On a thread of its own, because flush() inside it blocks until the commit, and the lock
        // that holds the commit up has to be released from here.
        std::thread late([&] { upload_and_wait(2); });
        // Within the writer's busy timeout of 2 s.
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        // Released before the join: otherwise the writer would be stopped until its busy timeout
        // ran out and upload 2 could fail instead of being late.
        lock.release();
        late.join();
    }
    upload_and_wait(3);
    std::lock_guard<std::mutex> lock(lag_mutex);
    EXPECT_EQ(lag, (std::vector<bool>{true, false}));
}

// Frames past the queue's byte bound are dropped, counted by reason and
// told at once; what was kept is stored, and an upload that was dropped is
// never told as stored.
TEST(Store, DropsFramesPastTheQueueBoundAndTellsAtOnce) {
    TempDir dir;
    const std::string db = dir.path + "/run.db";
    vantrel::platform::StoreLimits limits;
    // 1 MiB holds about 17 records of 60 KB, so most of the 100 sent below must be dropped.
    limits.queue_mib = 1;
    vantrel::platform::Store store;
    std::mutex reports_mutex;
    std::vector<vantrel::platform::DropTally::Report> reports;
    store.on_dropped([&](const vantrel::platform::DropTally::Report& r) {
        std::lock_guard<std::mutex> lock(reports_mutex);
        reports.push_back(r);
    });
    std::string error;
    ASSERT_TRUE(store.open(db, limits, error)) << error;
    // About 60 KB a record: 200 CP items.
    std::string cp;
    for (int i = 0; i < 200; ++i) cp += (i ? ";" : "") + std::string("a") + std::to_string(20000 + i) + "-Rtd=1.5";
    const Event frame = frame_event(1, upload("MN1", cp));
    const auto record = vantrel::platform::frame_record(frame);
    ASSERT_EQ(record->items.size(), 200u);
    constexpr int kSent = 100;
    std::optional<bool> last_told;
    {
        WriteLock lock(db);
        // The same record is sent each time, and each place in the queue is counted in full
        // although they share it. That lets the queue fill without building 100 records.
        for (int i = 0; i < kSent; ++i) store.observe(frame, record);
        // The question is about the upload just before it. That one was dropped, so there is no
        // commit to wait for and the answer has to come within the call.
        store.when_stored([&](bool stored) { last_told = stored; });
        ASSERT_TRUE(last_told.has_value()) << "a dropped upload is told at once";
        EXPECT_FALSE(*last_told);
        std::lock_guard<std::mutex> guard(reports_mutex);
        ASSERT_EQ(reports.size(), 1u) << "the first drop is told when it happens, the rest within the second";
        // Only the very first drop is in this report; those after it are being counted for the
        // next one.
        EXPECT_EQ(reports[0].count, 1);
        EXPECT_EQ(reports[0].reasons.at("store queue full"), 1);
    }
    // Closing writes what the queue still holds and reports the drops not yet told, so the sums
    // below are final.
    store.close();
    const vantrel::platform::Store::Stats stats = store.stats();
    EXPECT_GT(stats.dropped, 0);
    EXPECT_LT(stats.dropped, kSent);
    EXPECT_EQ(stats.dropped_by.at("store queue full"), stats.dropped);
    EXPECT_EQ(stats.frames + stats.dropped, kSent) << "every frame is stored or counted as dropped";
    // The bound plus one record and 1 KiB of slack: 1048576 bytes with the footprint and 1024
    // added.
    EXPECT_LE(stats.queue_peak, (1u << 20) + vantrel::platform::footprint(*record) + 1024);
    std::lock_guard<std::mutex> guard(reports_mutex);
    long long told = 0;
    for (const auto& r : reports) told += r.count;
    EXPECT_EQ(told, stats.dropped) << "every drop is told by the end";
}

TEST(StoreExport, AnEmptyStoreEndsNonZeroWithAMessage) {
    TempDir dir;
    const std::string db = dir.path + "/run.db";
    {
        // Opened and closed without an event, which leaves a valid store file with empty tables.
        vantrel::platform::Store store;
        std::string error;
        ASSERT_TRUE(store.open(db, {}, error)) << error;
    }
    const std::string csv = dir.path + "/csv";
    // argv needs writable characters, so the arguments live in named strings that outlast the
    // call. The closing null is there by convention and is not part of the 5.
    std::string a0 = "export", a1 = "--db", a3 = "--csv";
    std::string a2 = db, a4 = csv;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
    ::testing::internal::CaptureStderr();
    const int rc = vantrel::platform::export_main(5, argv);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("holds no stored values to export"), std::string::npos) << err;
}

// A file is refused for whose it is, for its version or for not being a database, and is left
// untouched in each case. Otherwise a mistyped path could destroy someone else's data.
TEST(Store, RefusesAFileThatIsNotItsOwnAndLeavesItAsItWas) {
    struct Case {
        const char* name;
        // Exactly one of sql and text is filled; an empty sql selects the plain file.
        std::string sql;   // a SQLite file made with this, or
        std::string text;  // a plain file with this
        const char* message;
    };
    // The version cases carry the store's own application id, so they get past the question of
    // whose file it is and fail on the version alone. Both 99 and 0 are refused: an older store is
    // not converted.
    const std::vector<Case> cases = {
        {"another program's database", "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('mine');", "",
         "another program"},
        {"a newer store",
         "PRAGMA application_id=" + std::to_string(vantrel::platform::kStoreApplicationId) +
             "; PRAGMA user_version=99; CREATE TABLE frames (x);",
         "", "version 99"},
        {"an older store",
         "PRAGMA application_id=" + std::to_string(vantrel::platform::kStoreApplicationId) +
             "; PRAGMA user_version=0; CREATE TABLE frames (x);",
         "", "version 0"},
        {"not a database", "", std::string("hello, this is text\n") + std::string(5000, 'x'), "not a SQLite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string db = dir.path + "/other.db";
        if (!c.sql.empty()) make_sqlite(db, c.sql);
        else std::ofstream(db, std::ios::binary) << c.text;
        const std::string before = read_file(db);
        vantrel::platform::Store store;
        std::string error;
        EXPECT_FALSE(store.open(db, {}, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("not touched"), std::string::npos) << error;
        // SQLite's reason in one line, and whole: its first line is only
        // "*** in database main ***".
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(error.find("*** in database main ***)"), std::string::npos) << error;
        EXPECT_EQ(read_file(db), before);
        std::vector<std::string> written;
        EXPECT_FALSE(vantrel::platform::export_csv(db, dir.path + "/csv", written, error));
        EXPECT_EQ(read_file(db), before);
    }
}

TEST(StoreExport, FileNamesStayInTheFolderAndFieldsAreQuoted) {
    // Characters that do not belong in a name become "_", one per byte, so a three-byte character
    // gives three. A leading dot gets a "_" in front: "../etc" becomes "_" + ".." + "_" + "etc",
    // which neither climbs out of the folder nor is hidden.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"MN1", "MN1"}, {"../etc", "_.._etc"}, {".hidden", "_.hidden"},
        {"", "_"},      {"a/b c", "a_b_c"},    {"\xe7\xab\x99", "___"},
    };
    for (const auto& n : names) EXPECT_EQ(vantrel::platform::safe_file_part(n.first), n.second) << n.first;
    // Only a field with a comma, a quote or a line break is put in quotes, and quotes inside it
    // are doubled; plain numbers stay bare.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"12.5", "12.5"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"x\ny", "\"x\ny\""},
    };
    for (const auto& f : fields) EXPECT_EQ(vantrel::platform::csv_field(f.first), f.second) << f.first;
}

// Makes only the data segment. The caller wraps it in a frame, which lets one of them go out with
// a wrong CRC.
std::string data_frame(const std::string& mn, const char* cn, int flag, const std::string& cp,
                       const std::string& qn = "20260101000000000") {
    return "QN=" + qn + ";ST=31;CN=" + std::string(cn) + ";PW=123456;MN=" + mn + ";Flag=" + std::to_string(flag) +
           ";CP=&&" + cp + "&&";
}

// One table per station and data kind, a row per DataTime with the upload
// and its history answer counted once, a column per factor field headed by
// its name and unit; passed frames only unless all are asked for.
TEST(StoreExport, OneTablePerStationAndDataKindARowPerDataTime) {
    TempDir dir;
    const std::string db = dir.path + "/run.db";
    {
        vantrel::platform::Store store;
        std::string error;
        ASSERT_TRUE(store.open(db, {}, error)) << error;
        store.observe(frame_event(
            1, upload("MN1", "DataTime=20260101120000;a21026-Rtd=1.5,a21026-Flag=N;a00000-Rtd=2.5,a00000-Flag=N")));
        // A minute upload, its history answer (the request's QN) with
        // other values, an answer alone, an upload without the answer bit
        // (a station's own upload all the same), and a frame with a bad CRC.
        const std::string request = "20260101120500000";
        store.observe(frame_event(
            1, vantrel::testsupport::valid_frame(data_frame(
                   "MN1", "2051", 5, "DataTime=20260101120000;a21026-Avg=1.4,a21026-Cou=0.2;a00000-Cou=90"))));
        // Same DataTime as the upload before it but with 9 for every value, so the merged row
        // shows which of the two was used. The upload's 90, 1.4 and 0.2 are expected, with the
        // source "upload+history".
        store.observe(frame_event(
            1, vantrel::testsupport::valid_frame(data_frame(
                   "MN1", "2051", 4, "DataTime=20260101120000;a21026-Avg=9,a21026-Cou=9;a00000-Cou=9", request))));
        store.observe(frame_event(1, vantrel::testsupport::valid_frame(data_frame(
                                         "MN1", "2051", 6, "DataTime=20260101115900;a21026-Avg=1.1", request))));
        // The exchange ends well after the frames before it and well before
        // those after it, so only the request's QN makes them answers.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Ties the request's QN to the frames that carried it: from this the two frames above
        // count as history and not as uploads.
        store.observe(Event{{"event", "exchange"},
                            {"station", 1},
                            {"qn", request},
                            {"cn", "2051"},
                            {"request", "history-minute"},
                            {"outcome", "answered"},
                            {"attempts", 1},
                            {"latency_ms", 5}});
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        store.observe(frame_event(1, vantrel::testsupport::valid_frame(
                                         data_frame("MN1", "2051", 4, "DataTime=20260101115800;a21026-Avg=1.0"))));
        // The fixed "0000" in place of a computed CRC makes this frame fail its check; it should
        // show up only in the export of all frames.
        store.observe(
            frame_event(1, vantrel::testsupport::make_frame(
                               data_frame("MN1", "2051", 5, "DataTime=20260101120100;a21026-Avg=7"), "", "0000")));
        // A second station whose MN is a path: it must get a file inside the folder and a table
        // apart from MN1's.
        store.observe(frame_event(2, upload("../x", "DataTime=20260101120100;a21026-Rtd=2")));
    }
    const std::string bom = "\xEF\xBB\xBF";
    const std::string received = "2026-01-01T00:00:00.000+00:00";
    // Columns exist only for fields that occurred in this table, ordered by factor code, which
    // puts a00000 before a21026 although it was sent after it.
    const std::string minute_head =
        "DataTime,source,verdict,received,a00000-Cou 废气 [m³],a21026-Avg 二氧化硫 [mg/m³],a21026-Cou 二氧化硫 "
        "[kg],invalid values\r\n";
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(vantrel::platform::export_csv(db, dir.path + "/csv", written, error)) << error;
    // The order fits the MN as sent, where "." sorts before "M"; by file name "_" would come after
    // it.
    EXPECT_EQ(written, (std::vector<std::string>{"_.._x_realtime.csv", "MN1_realtime.csv", "MN1_minute.csv"}));
    EXPECT_EQ(read_file(dir.path + "/csv/MN1_realtime.csv"),
              bom +
                  "DataTime,source,verdict,received,a00000-Rtd 废气 [m³/s],a00000-Flag 废气,"
                  "a21026-Rtd 二氧化硫 [mg/m³],a21026-Flag 二氧化硫,invalid values\r\n"
                  "2026-01-01 12:00:00,upload,ok," +
                  received + ",2.5,N,1.5,N,\r\n");
    // Rows follow DataTime and not arrival: 11:58 was sent last of the three and comes first. A
    // field the frame did not have stays empty, so ",,1.0,," is no a00000-Cou, the average, no
    // a21026-Cou and no invalid value.
    const std::string minute_rows = "2026-01-01 11:58:00,upload,ok," + received + ",,1.0,,\r\n" +
                                    "2026-01-01 11:59:00,history,ok," + received + ",,1.1,,\r\n" +
                                    "2026-01-01 12:00:00,upload+history,ok," + received + ",90,1.4,0.2,\r\n";
    EXPECT_EQ(read_file(dir.path + "/csv/MN1_minute.csv"), bom + minute_head + minute_rows);

    vantrel::platform::ExportOptions all;
    // Adds the frame with the wrong CRC as a row of its own, marked by its verdict; the other rows
    // stay exactly as they were.
    all.all_frames = true;
    all.bom = false;
    written.clear();
    ASSERT_TRUE(vantrel::platform::export_csv(db, dir.path + "/all", written, error, all)) << error;
    EXPECT_EQ(read_file(dir.path + "/all/MN1_minute.csv"),
              minute_head + minute_rows + "2026-01-01 12:01:00,upload,bad-crc," + received + ",,7,,\r\n");
}

}  // namespace

namespace {

// A value that is no number where a concentration or an amount is due is
// listed in the row's "invalid values"; a flag is text and is not; a
// DataTime that is no time stays as it came.
TEST(StoreExport, MarksValuesThatAreNoNumbers) {
    TempDir dir;
    const std::string db = dir.path + "/run.db";
    {
        vantrel::platform::Store store;
        std::string error;
        ASSERT_TRUE(store.open(db, {}, error)) << error;
        store.observe(
            frame_event(1, upload("MN1", "DataTime=20260101120000;a21026-Rtd=abc,a21026-Flag=N;a00000-Rtd=2.5")));
        // Month 13 and day 99 make this DataTime no real time, yet the frame still passes as ok.
        // "1e3x" begins like a number, but the whole text has to be one.
        store.observe(
            frame_event(1, upload("MN1", "DataTime=20261399120000;a21026-Rtd=-1.5,a21026-Flag=N;a00000-Rtd=1e3x")));
        // The key ends at the first "=", so the flag's value is "=1+2". Both values begin with a
        // character that makes a spreadsheet take them for a formula.
        store.observe(frame_event(1, upload("MN1", "DataTime=20260101120100;a21026-Rtd=@SUM(A1),a21026-Flag==1+2")));
    }
    std::vector<std::string> written;
    std::string error;
    vantrel::platform::ExportOptions plain;
    plain.bom = false;
    ASSERT_TRUE(vantrel::platform::export_csv(db, dir.path + "/csv", written, error, plain)) << error;
    const std::string csv = read_file(dir.path + "/csv/MN1_realtime.csv");
    EXPECT_NE(csv.find("2026-01-01 12:00:00,upload,ok,"), std::string::npos) << csv;
    // The last column names the field at fault, and the value itself stays in its place as it
    // came.
    EXPECT_NE(csv.find(",2.5,abc,N,a21026-Rtd\r\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("20261399120000,upload,ok,"), std::string::npos) << csv;
    // -1.5 also begins with a character that can start a formula, but it is a number and so gets
    // no apostrophe.
    EXPECT_NE(csv.find(",1e3x,-1.5,N,a00000-Rtd\r\n"), std::string::npos) << csv;
    // An apostrophe goes in front of both texts, but only a21026-Rtd is listed as invalid, since a
    // flag need not be a number.
    EXPECT_NE(csv.find(",'@SUM(A1),'=1+2,a21026-Rtd\r\n"), std::string::npos) << "formulas are shown as text: " << csv;
}

}  // namespace
