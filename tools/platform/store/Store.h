// The platform's SQLite store: every frame with its header fields, verdict,
// warnings and one row per CP item, and every request/answer exchange. The
// frame path only queues events; a writer thread stores them in batches,
// one transaction each, so a flood does not wait on the disk. The queue is
// bounded by the memory its frame records hold (queue_mib), not by their
// number: a record holds some 20 times the frame's bytes, a long frame's
// record 90 times a short one's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/platform/dialogue/Events.h"
#include "tools/platform/store/ByteQueue.h"
#include "tools/platform/store/DropTally.h"
#include "tools/platform/store/StoreSql.h"

namespace vantrel::platform {

struct StoreLimits {
    double keep_days = 0;    // frames and exchanges older than this go; 0 keeps all
    long long max_rows = 0;  // frames (and exchanges) kept at most; 0 = no cap
    int max_mib = 0;         // the file grows to this many MiB at most; 0 = as far as the disk allows
    int queue_mib = 64;      // what the events waiting to be written may hold in memory, batch in flight included
};

struct StorePoint {
    std::int64_t ms = 0;
    double value = 0;
    std::string flag;
};

class Store {
public:
    Store() = default;
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    bool open(const std::string& path, const StoreLimits& limits, std::string& error);
    // The file, for readers of their own (the web view's history and reports).
    const std::string& path() const { return _path; }
    // Queues an event (any thread, never blocks on the disk); a full queue
    // drops it, counts it and tells on_dropped. A frame event's row comes
    // from its record (made from the event's bytes when none is given).
    void observe(const common::Event& stamped, const common::FrameRecordPtr& frame = nullptr);
    // Waits until everything queued so far is written.
    void flush();
    // done(true) once the events this thread queued so far are committed
    // to the file (every event queued so far, on a thread that queued
    // none); done(false) when one of them will not be: this thread's last
    // observe() had to drop its event, the store is closing, or the batch
    // failed. Runs on the writer thread (or at once on the caller's) and
    // must not block.
    // A data reply is sent only on true: a station that got one does not
    // send that upload again.
    void when_stored(std::function<void(bool stored)> done);
    // Told on the writer thread at once when a write fails (ok false) and
    // when writing works again (ok true), with a message for the operator.
    void on_health(std::function<void(bool ok, const std::string& message)> told) { _health = std::move(told); }
    // Told at the first drop and then at most once a second while drops go
    // on, with the count since the last report (on the thread that dropped
    // or the writer thread). Set before open().
    void on_dropped(std::function<void(const DropTally::Report& report)> told) { _dropped = std::move(told); }
    // Told on the writer thread when data replies wait longer than a second
    // for their commit, and when they are on time again.
    void on_lag(std::function<void(bool behind, const std::string& message)> told) { _lag = std::move(told); }
    // Writes what is queued, applies the retention and closes the file.
    void close();

    struct Stats {
        long long frames = 0, items = 0, exchanges = 0, dropped = 0, failed = 0;
        long long batches = 0;                        // transactions committed
        std::map<std::string, long long> dropped_by;  // reason -> events
        std::size_t queue_peak = 0;                   // bytes the queue held at most
    };
    Stats stats() const;

    // The numeric values of one factor of a station (by MN) of passed
    // frames, of one data kind (CN; empty: any), the last `limit` of those
    // that came at or after since_ms, ordered and placed (ms) by their
    // DataTime (by their arrival when they have none).
    std::vector<StorePoint> series(const std::string& mn, const std::string& code, const std::string& field,
                                   std::int64_t since_ms, int limit, const std::string& cn = "");

private:
    struct Queued {
        common::Event event;  // of a frame: its kind, station and time only
        common::FrameRecordPtr frame;
        std::int64_t ms;
    };
    using SteadyClock = std::chrono::steady_clock;

    // The inserts, prepared once for a batch.
    struct Inserts {
        explicit Inserts(sqlite3* db);
        SqlStatement frame, item, exchange;
    };

    struct Waiter {
        std::function<void(bool)> done;
        SteadyClock::time_point since;
    };

    void run();
    bool write_batch(std::vector<Queued>& batch, std::string& error);
    bool write_one(const Queued& q, Inserts& inserts, Stats& added);
    void settle(std::uint64_t last, bool ok);
    void tell_drops(bool now_or_never);
    void check_lag(SteadyClock::duration longest);
    void give_back_memory(std::vector<Queued>& batch);
    void apply_retention();
    // Folds the write-ahead log into the store and empties it.
    void checkpoint();

    SqlDb _db;
    SqlDb _reader;
    std::mutex _reader_mutex;
    std::string _path;
    StoreLimits _limits;

    mutable std::mutex _mutex;
    std::condition_variable _wake, _written;
    ByteQueue<Queued> _queue{64u << 20};
    std::size_t _in_flight = 0;  // bytes of the batch being written
    DropTally _drops;
    std::uint64_t _queued = 0, _done = 0;
    std::uint64_t _generation = 0;   // of this open(), for what each thread queued
    std::uint64_t _last_failed = 0;  // the last event of the last batch that failed
    bool _last_kept = true;          // whether the last observe() queued its event
    // By target: told once _done reaches it. Threads queue in turn, so
    // targets do not come in order.
    std::multimap<std::uint64_t, Waiter> _waiters;
    std::function<void(bool, const std::string&)> _health;
    std::function<void(const DropTally::Report&)> _dropped;
    std::function<void(bool, const std::string&)> _lag;
    bool _stopping = false;
    Stats _stats;
    std::thread _writer;

    // Writer thread only.
    std::map<int, std::string> _mn_of;    // station -> its MN as its frames give it
    std::map<int, std::string> _peer_of;  // station -> its address
    std::int64_t _last_retention_ms = 0;
    bool _failing = false;
    bool _wal_written = false;  // since the last checkpoint of an idle spell
    long long _failed_while_failing = 0;
    bool _behind = false;
};

}  // namespace vantrel::platform
