/*
 * Keeps alarm events in an SQLite table through a queue and one writer thread. open prepares the
 * file and the table and starts the thread; save only puts an event into _pending, and run takes
 * the waiting events out and has write store them in one transaction. _mutex guards _pending,
 * _stopping and _dropped. close lets the thread take a last batch and then closes the database,
 * which load and the writer share.
 */
#include "tools/platform/store/AlarmStore.h"

#include <algorithm>

#include "tools/platform/store/StoreSchema.h"

namespace vantrel::platform {

namespace {

// Not part of the frames' schema: a store written before alarms were kept
// gets it on first use, and an older platform leaves it alone.
const char* const kAlarmTable = R"sql(
CREATE TABLE IF NOT EXISTS alarms (
  id INTEGER PRIMARY KEY,
  mn TEXT NOT NULL, code TEXT NOT NULL, cn TEXT NOT NULL,
  above INTEGER NOT NULL, bound REAL NOT NULL,
  start_ms INTEGER NOT NULL, end_ms INTEGER,   -- DataTimes, ms since 1970
  opening REAL NOT NULL, peak REAL NOT NULL, closing REAL, lastv INTEGER NOT NULL,
  acknowledged_by TEXT, acknowledged_ms INTEGER
);
CREATE INDEX IF NOT EXISTS alarms_end ON alarms(end_ms);
)sql";

}  // namespace

AlarmStore::~AlarmStore() { close(); }

bool AlarmStore::open(const std::string& path, std::string& error) {
    if (!open_store_file(_db, path, error)) return false;
    // SQLite waits up to five seconds for a lock held by another connection before it reports
    // busy. The table must exist before the writer starts, so the thread comes last.
    if (!_db.exec("PRAGMA busy_timeout=5000;", error) || !_db.exec(kAlarmTable, error)) {
        error = "cannot keep alarms in " + path + ": " + error;
        _db.close();
        return false;
    }
    _writer = std::thread([this] { run(); });
    return true;
}

// Returns the open events and the closed_kept latest closed ones, earliest start first: with ends
// at 100, 200 and 300 and closed_kept 2, the event that ended at 100 stays out. A query that
// cannot be prepared gives an empty list.
std::vector<AlarmEvent> AlarmStore::load(std::size_t closed_kept) {
    std::vector<AlarmEvent> out;
    SqlStatement q(_db.handle(),
                   "SELECT id, mn, code, cn, above, bound, start_ms, end_ms, opening, peak, closing, lastv, "
                   "acknowledged_by, acknowledged_ms FROM alarms WHERE end_ms IS NULL OR id IN "
                   "(SELECT id FROM alarms WHERE end_ms IS NOT NULL ORDER BY end_ms DESC LIMIT ?1) ORDER BY start_ms");
    if (!q.ok()) return out;
    q.bind(1, static_cast<std::int64_t>(closed_kept));
    while (q.step() == SQLITE_ROW) {
        AlarmEvent e;
        e.id = q.integer(0);
        e.mn = q.text(1);
        e.code = q.text(2);
        e.cn = q.text(3);
        e.above = q.integer(4) != 0;
        e.limit = q.real(5);
        e.start_ms = q.integer(6);
        if (!q.is_null(7)) e.end_ms = q.integer(7);
        e.opening_value = q.real(8);
        e.peak = q.real(9);
        if (!q.is_null(10)) e.closing_value = q.real(10);
        e.values = static_cast<std::size_t>(q.integer(11));
        if (!q.is_null(12)) e.acknowledged_by = q.text(12);
        if (!q.is_null(13)) e.acknowledged_ms = q.integer(13);
        out.push_back(std::move(e));
    }
    return out;
}

void AlarmStore::save(const AlarmEvent& event) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_writer.joinable() || _stopping) return;
    // A full queue refuses new ids only. An event already waiting is replaced by its newer state,
    // so several changes between two batches cost one write.
    if (!_pending.count(event.id) && _pending.size() >= kMaxPending) {
        ++_dropped;
        return;
    }
    _pending[event.id] = event;
    _wake.notify_one();
}

std::size_t AlarmStore::dropped() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _dropped;
}

void AlarmStore::close() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
        _wake.notify_one();
    }
    // The lock is released by now, since run needs it to take its last batch; joining under it
    // would hang. A second close finds no thread to join.
    if (_writer.joinable()) _writer.join();
    _db.close();
}

void AlarmStore::run() {
    for (;;) {
        std::vector<AlarmEvent> batch;
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_pending.empty(); });
            for (auto& [id, e] : _pending) batch.push_back(std::move(e));
            _pending.clear();
            // Read under the same lock that empties the queue. As save refuses events once
            // _stopping is set, nothing can arrive after the last batch. Writing happens outside
            // the lock, so save does not wait for the disk.
            last = _stopping;
        }
        if (!batch.empty()) write(batch);
        if (last) return;
    }
}

bool AlarmStore::write(const std::vector<AlarmEvent>& events) {
    std::string error;
    if (!_db.exec("BEGIN", error)) return false;
    // The id is the primary key, so a later state of an event replaces its row.
    SqlStatement put(_db.handle(),
                     "INSERT OR REPLACE INTO alarms (id, mn, code, cn, above, bound, start_ms, end_ms, opening, peak, "
                     "closing, lastv, acknowledged_by, acknowledged_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                     "?10, ?11, ?12, ?13, ?14)");
    // Each pass binds all 14 parameters, absent values as NULL, so nothing is left over from the
    // event before. load leaves the matching field unset for a NULL.
    for (const auto& e : events) {
        if (!put.ok()) break;
        put.bind(1, e.id);
        put.bind(2, e.mn);
        put.bind(3, e.code);
        put.bind(4, e.cn);
        put.bind(5, std::int64_t{e.above ? 1 : 0});
        put.bind(6, e.limit);
        put.bind(7, e.start_ms);
        e.end_ms ? put.bind(8, *e.end_ms) : put.bind_null(8);
        put.bind(9, e.opening_value);
        put.bind(10, e.peak);
        e.closing_value ? put.bind(11, *e.closing_value) : put.bind_null(11);
        put.bind(12, static_cast<std::int64_t>(e.values));
        e.acknowledged_by.empty() ? put.bind_null(13) : put.bind(13, e.acknowledged_by);
        e.acknowledged_ms ? put.bind(14, *e.acknowledged_ms) : put.bind_null(14);
        put.step();
        put.reset();
    }
    return _db.exec("COMMIT", error);
}

}  // namespace vantrel::platform
