// The history chart's query over a month of one station's minute data
// (43,200 records of six factors, Avg/Min/Max each), the figure a centre
// operator waits for when charting a month.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>

#include <unistd.h>

#include "tools/common/FrameRecord.h"
#include "tools/platform/report/HistoryQuery.h"
#include "tools/platform/store/StoreSchema.h"

namespace {

using vantrel::platform::SqlDb;

// Fills a temporary SQLite store with 30 days of minute records and times query_history over the
// whole span or its first day. Both benchmarks go through history(), which shares one store built
// on first use and removed at program exit. Each of the 43,200 frames has 18 items, so the query
// works against 777,600 item rows.
constexpr int kMinutes = 30 * 1440;
const char* const kFactors[] = {"w00000", "w01001", "w01018", "w21003", "w21011", "w21001"};

struct MonthStore {
    std::string path;
    SqlDb db;
    std::int64_t from = 0;

    MonthStore() {
        // mkstemp fills in the X's and creates the file. Only the name is kept: the file is
        // removed again, and open_store_file starts from nothing.
        char name[] = "/tmp/vantrel-history-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        ::close(fd);
        ::unlink(name);
        path = name;
        std::string error;
        if (!vantrel::platform::open_store_file(db, path, error)) std::fprintf(stderr, "%s\n", error.c_str());
        from = *vantrel::common::data_time_ms("20261101000000");
        // One transaction for all 820,800 inserts; otherwise SQLite would commit each row
        // separately, and the setup would take far longer.
        db.exec("BEGIN", error);
        // ?1 serves as both id and ms, so ms is only a running number here; the real minute is in
        // each item's data_time.
        vantrel::platform::SqlStatement frame(db.handle(),
                                              "INSERT INTO frames (id, ms, time, station, verdict, raw, cn, mn) "
                                              "VALUES (?1, ?1, 't', 1, 'ok', x'00', '2051', 'A1')");
        vantrel::platform::SqlStatement item(db.handle(),
                                             "INSERT INTO items (frame, mn, code, field, value, number, data_time) "
                                             "VALUES (?1, 'A1', ?2, ?3, '', ?4, ?5)");
        for (int m = 0; m < kMinutes; ++m) {
            const std::time_t t = static_cast<std::time_t>((from + std::int64_t(m) * 60000) / 1000);
            std::tm local{};
            localtime_r(&t, &local);
            char dt[32];
            std::strftime(dt, sizeof dt, "%Y%m%d%H%M%S", &local);
            frame.bind(1, std::int64_t{m + 1});
            frame.step();
            frame.reset();
            for (const char* code : kFactors) {
                for (const char* field : {"Avg", "Min", "Max"}) {
                    item.bind(1, std::int64_t{m + 1});
                    item.bind(2, std::string(code));
                    item.bind(3, std::string(field));
                    // Values cycle through 0 to 96, so minute 100 stores 3, the same for Avg, Min
                    // and Max.
                    item.bind(4, double(m % 97));
                    item.bind(5, std::string(dt));
                    item.step();
                    item.reset();
                }
            }
        }
        db.exec("COMMIT", error);
    }
    ~MonthStore() {
        db.close();
        // Write-ahead logging can leave two side files next to the database; removing one that is
        // not there does no harm.
        for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    }
};

MonthStore& month_store() {
    static MonthStore store;
    return store;
}

void history(benchmark::State& state, std::int64_t days) {
    // Fetched before the loop, so building the store is not timed.
    MonthStore& s = month_store();
    vantrel::platform::HistoryRequest r{"A1", "w01018", "2051", s.from, s.from + days * 86400000, 1000};
    std::size_t points = 0, records = 0;
    for (auto _ : state) {
        vantrel::platform::HistoryResult out;
        std::string error;
        vantrel::platform::query_history(s.db, r, out, error);
        // Every iteration runs the same request, so the last one's counts stand for all.
        points = out.points.size();
        records = out.records;
        benchmark::DoNotOptimize(out);
    }
    state.counters["records"] = double(records);
    state.counters["points"] = double(points);
}

void BM_HistoryMonthOfMinutes(benchmark::State& state) { history(state, 30); }
void BM_HistoryDayOfMinutes(benchmark::State& state) { history(state, 1); }
BENCHMARK(BM_HistoryMonthOfMinutes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryDayOfMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
