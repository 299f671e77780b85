/*
 * Moves events from the threads that observe them into SQLite through one bounded queue and one
 * writer thread. observe() gives each event it keeps the next sequence number; run() takes them in
 * that order, writes a batch in one transaction and advances _done past it, whether or not the
 * write succeeded. when_stored() and flush() wait for a sequence number, and settle() calls back
 * the waiters a batch has reached. _mutex guards the queue, the counters and the waiters, and
 * callbacks are called with it released. series() reads through a second connection under a mutex
 * of its own, so a query does not hold up observe().
 */
#include "tools/platform/store/Store.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "tools/common/EventClock.h"
#include "tools/platform/store/Footprint.h"
#include "tools/platform/store/StoreRows.h"
#include "tools/platform/store/StoreSchema.h"

namespace vantrel::platform {

using common::Event;
using common::event_text;
using common::now_ms;

namespace {

// Bounds the rows of one transaction, and so what a single failed insert takes down with it. A
// longer queue is written in several batches.
constexpr std::size_t kMaxBatch = 5000;
constexpr auto kBatchWait = std::chrono::milliseconds(50);
// While a data reply waits, a moment more lets other stations' uploads into
// the same commit: thousands of stations, a few commits a second.
constexpr auto kGroupWait = std::chrono::milliseconds(3);
// Checked once per pass of run(), so under load the deletes run about every two seconds instead of
// after each batch.
constexpr std::int64_t kRetentionEveryMs = 2000;
// A writer this long without an event empties the write-ahead log.
constexpr auto kIdleCheckpoint = std::chrono::milliseconds(1000);
// glibc keeps freed blocks in its arenas: after a burst this large the heap
// is handed back, or an idle platform keeps the memory of its last flood.
constexpr std::size_t kTrimAfterBytes = 32u << 20;
// Data replies that wait longer than this for their commit are late; the
// warning ends once they wait less than kOnTime again.
constexpr auto kLate = std::chrono::seconds(1);
constexpr auto kOnTime = std::chrono::milliseconds(250);
const char* const kQueueFull = "store queue full";

// Each open() of a store is a generation; a thread's last queued event is
// known by it, so that a data reply waits for (and is withheld for) what
// its own station sent, not for what another thread's station did.
std::atomic<std::uint64_t> next_generation{1};
struct LastQueued {
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;  // 0: dropped
};
// One slot per thread, shared by all Store objects. A thread that feeds two stores keeps only its
// latest event here; for the other store the generation differs, and when_stored() falls back to
// that store's newest event.
thread_local LastQueued last_queued;

// Stores a missing text as NULL, so queries on these columns have to test IS NULL and not compare
// with an empty text.
void bind_text_or_null(SqlStatement& s, int index, const std::string& text) {
    if (text.empty()) s.bind_null(index);
    else s.bind(index, text);
}

// The placeholders are filled by position: the bind numbers in write_one() follow the column order
// here, so a column put in the middle shifts the numbers of those after it.
const char* const kInsertFrame =
    "INSERT INTO frames (ms, time, station, peer, verdict, reason, raw, qn, st, cn, pw, mn, flag, fields, warnings) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* const kInsertItem =
    "INSERT INTO items (frame, mn, code, field, value, number, flag, data_time) VALUES (?,?,?,?,?,?,?,?)";
const char* const kInsertExchange =
    "INSERT INTO exchanges (ms, time, station, mn, request, cn, qn, outcome, latency_ms, attempts, detail) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?)";

}  // namespace

Store::Inserts::Inserts(sqlite3* db) : frame(db, kInsertFrame), item(db, kInsertItem), exchange(db, kInsertExchange) {}

Store::~Store() { close(); }

// Returns false with no writer started, so observe() then ignores events and when_stored() answers
// false. The limits and the path are set before the thread starts because run() reads them without
// a lock.
bool Store::open(const std::string& path, const StoreLimits& limits, std::string& error) {
    if (!open_store_file(_db, path, error)) return false;
    if (limits.max_mib > 0) {
        const std::int64_t page = _db.scalar("PRAGMA page_size", 4096);
        // SQLite caps a file in pages, not bytes: 100 MiB at 4096 bytes a page gives 25600 pages.
        // An insert that needs more pages fails, and its batch goes the way of any failed write.
        const std::int64_t pages = (static_cast<std::int64_t>(limits.max_mib) << 20) / (page > 0 ? page : 4096);
        const std::string cap = "PRAGMA max_page_count = " + std::to_string(pages);
        if (!_db.exec(cap.c_str(), error)) {
            error = "cannot cap " + path + ": " + error;
            _db.close();
            return false;
        }
    }
    _path = path;
    _limits = limits;
    // A queue_mib of zero or less counts as 1 MiB.
    _queue.set_max_bytes(static_cast<std::size_t>(std::max(1, limits.queue_mib)) << 20);
    // Sequence numbers run on when a store is opened again, so the new generation is what tells a
    // thread's old entry from a current one.
    _generation = next_generation.fetch_add(1);
    // Must come before the thread starts: after a close() the flag is still set, and the new
    // writer would stop on its first pass.
    _stopping = false;
    _writer = std::thread([this] { run(); });
    return true;
}

// Keeps three kinds of event and ignores the rest. The record and the size estimate are made
// before the lock is taken, because they walk or print the whole event and would hold up the other
// threads and the writer.
void Store::observe(const Event& stamped, const common::FrameRecordPtr& frame) {
    const std::string kind = stamped.value("event", "");
    if (kind != "frame" && kind != "exchange" && kind != "connect") return;
    Queued q;
    std::size_t bytes = 0;
    if (kind == "frame") {
        // The record is the row; of the event only what it adds.
        q.event = Event{{"event", kind}, {"station", stamped.value("station", 0)}, {"time", stamped.value("time", "")}};
        q.frame = frame ? frame : frame_record(stamped);
        bytes = footprint(*q.frame) + footprint(q.event);
    } else {
        q.event = stamped;
        bytes = footprint(q.event);
    }
    DropTally::Report report;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Before open() and once closing has begun, an event is ignored without being counted as a
        // drop.
        if (_stopping || !_writer.joinable()) return;
        // Stamped under the lock, so that arrival times follow the queue order as far as the clock
        // itself runs forward.
        q.ms = now_ms();
        if (!_queue.push(std::move(q), bytes)) {
            ++_stats.dropped;
            _last_kept = false;
            // A dropped event takes no sequence number, which keeps the numbers in step with what
            // the writer counts. The zero makes this thread's next when_stored() answer false,
            // until a later event of the thread is kept.
            last_queued = LastQueued{_generation, 0};
            // With no listener, or within the period, the drop stays pending in the tally;
            // tell_drops() on the writer thread picks it up when it falls due.
            if (!_drops.add(kQueueFull, SteadyClock::now()) || !_dropped) return;
            report = _drops.take(SteadyClock::now());
        } else {
            _stats.queue_peak = std::max(_stats.queue_peak, _queue.held());
            ++_queued;
            _last_kept = true;
            last_queued = LastQueued{_generation, _queued};
            // Waking the writer is needed only when the queue was empty. With more than one event
            // queued it is already writing, or in its gathering wait, which ends by its time-out.
            if (_queue.size() == 1) _wake.notify_one();
            return;
        }
    }
    // Called without the lock, so the listener may call stats() or other methods of the store that
    // take _mutex.
    _dropped(report);
}

// Either answers at once on the calling thread or leaves the callback for settle(). A thread with
// its own event in this store waits for that sequence number; another thread waits for the newest
// one queued by anybody.
void Store::when_stored(std::function<void(bool stored)> done) {
    bool now = false, stored = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const bool own = last_queued.generation == _generation;
        const bool kept = own ? last_queued.sequence != 0 : _last_kept;
        const std::uint64_t target = own ? last_queued.sequence : _queued;
        if (_stopping || !_writer.joinable() || !kept) {
            now = true;
        } else if (_done >= target) {
            now = true;
            stored = target > _last_failed;
        } else {
            _waiters.emplace(target, Waiter{std::move(done), SteadyClock::now()});
            // The first waiter cuts the writer's gathering wait short. Later ones need no signal,
            // since the writer sees that the map is not empty.
            if (_waiters.size() == 1) _wake.notify_one();
            return;
        }
    }
    if (now) done(stored);
}

// Releases the waiters with a target up to last. After a batch of events 41 to 50, those for 43
// and 50 are told and one for 51 stays.
void Store::settle(std::uint64_t last, bool ok) {
    std::vector<std::function<void(bool)>> ready;
    SteadyClock::duration longest{};
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!ok) _last_failed = last;
        const auto now = SteadyClock::now();
        const auto end = _waiters.upper_bound(last);
        for (auto it = _waiters.begin(); it != end; ++it) {
            longest = std::max(longest, now - it->second.since);
            ready.push_back(std::move(it->second.done));
        }
        _waiters.erase(_waiters.begin(), end);
    }
    // The callbacks were moved out of the map first and run without the lock, so they may call
    // observe() or when_stored() themselves.
    for (auto& done : ready) done(ok);
    if (!ready.empty()) check_lag(longest);
}

// Two thresholds keep the warning from flickering: a wait of 1200 ms raises it, 600 ms then leaves
// it standing, and 200 ms ends it. _behind changes even when nobody listens.
void Store::check_lag(SteadyClock::duration longest) {
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
    if (!_behind && longest >= kLate) {
        _behind = true;
        if (_lag)
            _lag(true, "data replies wait " + std::to_string(ms) + " ms for the store " + _path +
                           " to commit their uploads: it cannot keep up");
    } else if (_behind && longest < kOnTime) {
        _behind = false;
        if (_lag)
            _lag(false,
                 "data replies wait for the store " + _path + " no longer than " + std::to_string(ms) + " ms again");
    }
}

// now_or_never: at the end, drops still waiting are told whatever the time.
void Store::tell_drops(bool now_or_never) {
    DropTally::Report report;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto now = SteadyClock::now();
        // Checked again under the lock, because observe() may have taken the report after the
        // writer woke.
        if (!_drops.pending() || !(now_or_never || _drops.due(now))) return;
        report = _drops.take(now);
    }
    if (_dropped) _dropped(report);
}

// Returns once the events queued before the call have been tried: a failed batch advances _done
// too, so the return says nothing of success. Events queued during the wait do not prolong it, and
// without a running writer it returns at once.
void Store::flush() {
    std::unique_lock<std::mutex> lock(_mutex);
    const std::uint64_t target = _queued;
    _wake.notify_one();
    _written.wait(lock, [&] { return _done >= target || !_writer.joinable(); });
}

// A second call, such as the destructor's after an explicit close(), finds no thread to join and
// returns. The lock is released before the join because the writer needs it to finish.
void Store::close() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_writer.joinable()) return;
        _stopping = true;
    }
    _wake.notify_one();
    _writer.join();
    {
        // Waits for a series() query that is still using the reader connection.
        std::lock_guard<std::mutex> lock(_reader_mutex);
        _reader.close();
    }
    _db.close();
    // The thread is no longer joinable now, which ends any flush() still waiting.
    _written.notify_all();
}

Store::Stats Store::stats() const {
    std::lock_guard<std::mutex> lock(_mutex);
    Stats out = _stats;
    out.dropped_by = _drops.totals();
    return out;
}

// Each pass waits, gathers, takes a batch, writes it and settles its waiters, then does the
// upkeep. A pass woken only to tell drops has an empty batch and goes straight to the upkeep.
void Store::run() {
    std::vector<Queued> batch;
    for (;;) {
        bool stopping = false;
        std::size_t bytes = 0;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            // Drops not told yet are told when their second is over, queue
            // empty or not; an idle writer empties the write-ahead log.
            const auto woken = [&] { return _stopping || !_queue.empty() || _drops.due(SteadyClock::now()); };
            // A time-out here means a full second with nothing to do. The lock is released for the
            // checkpoint so that observe() does not wait for the disk.
            if (_wal_written && !_drops.pending() && !_wake.wait_for(lock, kIdleCheckpoint, woken)) {
                lock.unlock();
                checkpoint();
                continue;
            }
            if (_drops.pending()) _wake.wait_until(lock, _drops.next_report(), woken);
            else _wake.wait(lock, woken);
            // A short wait gathers a flood into one transaction; a station
            // waiting for its data reply cuts it to kGroupWait, and while a
            // batch is written the next one gathers anyway.
            const auto full = [&] { return _stopping || _queue.size() >= kMaxBatch; };
            if (!full() && !_queue.empty()) {
                _wake.wait_for(lock, kBatchWait, [&] { return full() || !_waiters.empty(); });
                if (!_waiters.empty()) _wake.wait_for(lock, kGroupWait, full);
            }
            bytes = _queue.take(kMaxBatch, batch);
            // These bytes still count against the queue's bound until give_back_memory() releases
            // them, so events arriving during a slow write can be refused although the queue looks
            // short.
            _in_flight = bytes;
            // Stopping waits for an empty queue: with 12000 events left at close(), batches of
            // 5000, 5000 and 2000 are written, and the flag is set with the third.
            stopping = _stopping && _queue.empty();
        }
        if (!batch.empty()) {
            std::uint64_t first = 0;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                // With _done at 40 a batch of 10 covers 41 to 50. This works because the queue is
                // first in, first out and refused events have no number.
                first = _done + 1;
            }
            std::string error;
            const bool ok = write_batch(batch, error);
            _wal_written = true;
            const std::uint64_t last = first + batch.size() - 1;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                // Moves on after a failed write as well: the batch is not tried again, and a later
                // batch must not be given its numbers.
                _done = last;
            }
            settle(last, ok);
            // Told at once, and once per spell: a full disk fails every batch.
            if (!ok && !_failing && _health)
                _health(false, "cannot write the store " + _path + ": " + error +
                                   "; uploads are not acknowledged until it can");
            // Adds up over the whole spell: failed batches of 200 and 300 events are told as 500
            // when a batch succeeds again.
            if (!ok) _failed_while_failing += static_cast<long long>(batch.size());
            if (ok && _failing && _health)
                _health(true, "the store " + _path + " is written again; " + std::to_string(_failed_while_failing) +
                                  " events were not stored");
            if (ok) _failed_while_failing = 0;
            _failing = !ok;
        }
        const std::int64_t now = now_ms();
        // A stopping pass applies the limits whatever the time, so the file is trimmed when it is
        // closed.
        if (stopping || now - _last_retention_ms >= kRetentionEveryMs) {
            apply_retention();
            _last_retention_ms = now;
        }
        give_back_memory(batch);
        tell_drops(stopping);
        _written.notify_all();
        if (stopping) {
            // Nothing more will be written: whoever still waits is told.
            std::uint64_t last = 0;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                last = _queued;
            }
            settle(last, false);
            return;
        }
    }
}

// The batch's records are freed here; after a drain of a large burst the
// queue's blocks, the batch's room and glibc's free arenas go back too.
void Store::give_back_memory(std::vector<Queued>& batch) {
    // The records are destroyed before their bytes are released, so the bound does not admit new
    // events while the old ones still take up memory.
    batch.clear();
    std::size_t peak = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _queue.release(_in_flight);
        _in_flight = 0;
        // With events already waiting, the blocks would be needed again at once; the peak is kept
        // for the pass that finds the queue empty.
        if (!_queue.empty()) return;
        peak = _queue.drained();
    }
    if (peak < kTrimAfterBytes) return;
    // clear() leaves the vector's capacity in place; swapping with an empty one frees it.
    std::vector<Queued>().swap(batch);
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// All or nothing: a batch whose insert or commit fails is rolled back whole,
// so what is acknowledged as stored is exactly what the file holds.
bool Store::write_batch(std::vector<Queued>& batch, std::string& error) {
    // Counted apart and added to the stats after the commit, so rows that were rolled back do not
    // show up as stored.
    Stats added;
    bool ok = _db.exec("BEGIN", error);
    if (ok) {
        Inserts inserts(_db.handle());
        for (const Queued& q : batch)
            if (!write_one(q, inserts, added)) {
                error = _db.message();
                ok = false;
                break;
            }
    }
    if (ok) ok = _db.exec("COMMIT", error);
    std::lock_guard<std::mutex> lock(_mutex);
    if (!ok) {
        std::string ignored;
        _db.exec("ROLLBACK", ignored);
        // Counts the whole batch: one bad insert among 300 events makes 300 failed.
        _stats.failed += static_cast<long long>(batch.size());
        return false;
    }
    ++_stats.batches;
    _stats.frames += added.frames;
    _stats.items += added.items;
    _stats.exchanges += added.exchanges;
    return true;
}

// Writes one event inside the caller's transaction and returns false if any of its rows failed,
// which makes write_batch() roll back. Queue order matters here: connects and frames set the
// address and MN that later rows of the same station use.
bool Store::write_one(const Queued& q, Inserts& inserts, Stats& added) {
    const Event& e = q.event;
    const std::string kind = e.value("event", "");
    const int station = e.value("station", 0);
    if (kind == "connect") {
        // A connect makes no row. It sets the address for the station's next frames and forgets
        // the MN, so exchanges have none until a frame with verdict ok gives it again.
        _peer_of[station] = e.value("peer", "");
        _mn_of.erase(station);
        return true;
    }
    long long frames = 0, items = 0, exchanges = 0, failed = 0;
    if (kind == "frame") {
        const FrameRow row = frame_row(*q.frame, station, event_text(e, "time"));
        if (!row.mn.empty() && row.verdict == "ok") _mn_of[station] = row.mn;
        SqlStatement& f = inserts.frame;
        f.bind(1, q.ms);
        f.bind(2, row.time);
        f.bind(3, static_cast<std::int64_t>(station));
        bind_text_or_null(f, 4, _peer_of[station]);
        f.bind(5, row.verdict);
        bind_text_or_null(f, 6, row.reason);
        f.bind_blob(7, row.raw);
        bind_text_or_null(f, 8, row.qn);
        bind_text_or_null(f, 9, row.st);
        bind_text_or_null(f, 10, row.cn);
        bind_text_or_null(f, 11, row.pw);
        bind_text_or_null(f, 12, row.mn);
        bind_text_or_null(f, 13, row.flag);
        bind_text_or_null(f, 14, row.fields_json);
        bind_text_or_null(f, 15, row.warnings_json);
        const int done = f.step();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset follows on failure too.
        f.reset();
        if (done != SQLITE_DONE) {
            ++failed;
        } else {
            ++frames;
            // Read before the item inserts, which can replace the connection's last row id; the
            // items refer to their frame by it.
            const std::int64_t id = sqlite3_last_insert_rowid(_db.handle());
            SqlStatement& i = inserts.item;
            for (const ItemRow& item : row.items) {
                i.bind(1, id);
                bind_text_or_null(i, 2, row.mn);
                i.bind(3, item.code);
                i.bind(4, item.field);
                i.bind(5, item.value);
                // A value that is not a number keeps its text and gets NULL here, and series()
                // leaves such rows out.
                if (item.number) i.bind(6, *item.number);
                else i.bind_null(6);
                bind_text_or_null(i, 7, item.flag);
                bind_text_or_null(i, 8, item.data_time);
                if (i.step() == SQLITE_DONE) ++items;
                else ++failed;
                i.reset();
            }
        }
    } else if (kind == "exchange") {
        const ExchangeRow row = exchange_row(e);
        SqlStatement& x = inserts.exchange;
        x.bind(1, q.ms);
        x.bind(2, row.time);
        x.bind(3, static_cast<std::int64_t>(station));
        const auto mn = _mn_of.find(station);
        bind_text_or_null(x, 4, mn == _mn_of.end() ? std::string() : mn->second);
        x.bind(5, row.request);
        x.bind(6, row.cn);
        x.bind(7, row.qn);
        x.bind(8, row.outcome);
        if (row.latency_ms) x.bind(9, *row.latency_ms);
        else x.bind_null(9);
        x.bind(10, static_cast<std::int64_t>(row.attempts));
        x.bind(11, row.detail_json);
        if (x.step() == SQLITE_DONE) ++exchanges;
        else ++failed;
        x.reset();
    }
    added.frames += frames;
    added.items += items;
    added.exchanges += exchanges;
    return failed == 0;
}

void Store::checkpoint() {
    // TRUNCATE waits for the web view's readers (short queries; the busy
    // time-out at most) and leaves the log empty; if one still holds it,
    // the next idle second tries again.
    _wal_written =
        sqlite3_wal_checkpoint_v2(_db.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK;
}

// Applies the age limit, then the row limit, in one transaction, so readers do not see frames
// whose items are already gone. If it cannot begin, a later pass tries again.
void Store::apply_retention() {
    std::string error;
    if (_limits.keep_days <= 0 && _limits.max_rows <= 0) return;
    if (!_db.exec("BEGIN", error)) return;
    if (_limits.keep_days > 0) {
        // Fractions of a day work: 1.5 days is 129600000 ms.
        const std::int64_t cutoff = now_ms() - static_cast<std::int64_t>(_limits.keep_days * 86400000.0);
        // The items go first, because they are found through the frames that the second statement
        // deletes.
        for (const char* sql : {"DELETE FROM items WHERE frame IN (SELECT id FROM frames WHERE ms < ?1)",
                                "DELETE FROM frames WHERE ms < ?1", "DELETE FROM exchanges WHERE ms < ?1"}) {
            SqlStatement s(_db.handle(), sql);
            s.bind(1, cutoff);
            s.step();
        }
    }
    if (_limits.max_rows > 0) {
        for (const char* table : {"frames", "exchanges"}) {
            const std::string first = std::string("SELECT id FROM ") + table + " ORDER BY id DESC LIMIT 1 OFFSET ?";
            SqlStatement s(_db.handle(), first.c_str());
            // Finds the oldest row to keep. With max_rows 3 and ids 5 to 9, skipping 2 from the
            // newest gives 7, and rows below 7 go. A table with fewer rows gives no result and is
            // left alone.
            s.bind(1, static_cast<std::int64_t>(_limits.max_rows - 1));
            if (s.step() != SQLITE_ROW) continue;
            const std::int64_t keep_from = s.integer(0);
            if (std::string(table) == "frames") {
                SqlStatement items(_db.handle(), "DELETE FROM items WHERE frame < ?");
                items.bind(1, keep_from);
                items.step();
            }
            const std::string drop = std::string("DELETE FROM ") + table + " WHERE id < ?";
            SqlStatement d(_db.handle(), drop.c_str());
            d.bind(1, keep_from);
            d.step();
        }
    }
    if (!_db.exec("COMMIT", error)) _db.exec("ROLLBACK", error);
}

// The inner query picks the newest rows by id, the outer one puts them back in arrival order. Both
// since_ms and limit go by arrival, so an old measurement uploaded late is still included.
std::vector<StorePoint> Store::series(const std::string& mn, const std::string& code, const std::string& field,
                                      std::int64_t since_ms, int limit, const std::string& cn) {
    std::vector<StorePoint> points;
    std::lock_guard<std::mutex> lock(_reader_mutex);
    std::string error;
    // The read connection is opened at the first query and then kept. The mutex held here
    // serializes its use, which SQLITE_OPEN_NOMUTEX requires. If it cannot be opened, the result
    // is empty.
    if (!_reader.handle() && (_path.empty() || !_reader.open(_path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, error)))
        return points;
    SqlStatement s(_reader.handle(),
                   "SELECT ms, number, flag, data_time FROM (SELECT f.ms AS ms, i.number AS number, i.flag AS flag, "
                   "f.id AS id, coalesce(i.data_time, '') AS data_time FROM items i JOIN frames f ON f.id = i.frame "
                   "WHERE i.mn = ? AND i.code = ? AND i.field = ? AND (? = '' OR f.cn = ?) "
                   "AND f.verdict = 'ok' AND i.number IS NOT NULL AND f.ms >= ? ORDER BY f.id DESC LIMIT ?) "
                   "ORDER BY id");
    s.bind(1, mn);
    s.bind(2, code);
    s.bind(3, field);
    s.bind(4, cn);
    s.bind(5, cn);
    s.bind(6, since_ms);
    s.bind(7, static_cast<std::int64_t>(limit));
    while (s.step() == SQLITE_ROW) {
        const auto at = data_time_ms(s.text(3));
        points.push_back(StorePoint{at ? *at : s.integer(0), s.real(1), s.text(2)});
    }
    // Late uploads can carry an earlier DataTime than rows before them. The stable sort leaves
    // points of equal time in arrival order.
    std::stable_sort(points.begin(), points.end(),
                     [](const StorePoint& a, const StorePoint& b) { return a.ms < b.ms; });
    return points;
}

}  // namespace vantrel::platform
