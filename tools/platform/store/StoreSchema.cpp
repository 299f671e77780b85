#include "tools/platform/store/StoreSchema.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace vantrel::platform {

namespace {

const char* const kSchema = R"sql(
CREATE TABLE frames (
  id INTEGER PRIMARY KEY,
  ms INTEGER NOT NULL,          -- arrival, milliseconds since 1970 (UTC)
  time TEXT NOT NULL,           -- arrival, ISO 8601 with the local offset
  station INTEGER NOT NULL,     -- connection number of this run
  peer TEXT,
  verdict TEXT NOT NULL,
  reason TEXT,
  raw BLOB NOT NULL,
  qn TEXT, st TEXT, cn TEXT, pw TEXT, mn TEXT, flag TEXT,
  fields TEXT,                  -- JSON object of the header fields
  warnings TEXT                 -- JSON array
);
CREATE INDEX frames_ms ON frames(ms);
CREATE TABLE items (
  frame INTEGER NOT NULL,
  mn TEXT,
  code TEXT NOT NULL,
  field TEXT NOT NULL,
  value TEXT NOT NULL,
  number REAL,
  flag TEXT,
  data_time TEXT
);
CREATE INDEX items_frame ON items(frame);
CREATE INDEX items_series ON items(mn, code, field, frame);
CREATE TABLE exchanges (
  id INTEGER PRIMARY KEY,
  ms INTEGER NOT NULL,
  time TEXT NOT NULL,
  station INTEGER NOT NULL,
  mn TEXT,
  request TEXT, cn TEXT, qn TEXT,
  outcome TEXT,
  latency_ms REAL,
  attempts INTEGER,
  detail TEXT                   -- the whole exchange event, JSON
);
CREATE INDEX exchanges_ms ON exchanges(ms);
)sql";

// Table -> its columns, as a database has them.
using Tables = std::map<std::string, std::set<std::string>>;

Tables tables_of(SqlDb& db) {
    Tables tables;
    SqlStatement list(db.handle(), "SELECT name FROM sqlite_master WHERE type = 'table'");
    std::vector<std::string> names;
    while (list.ok() && list.step() == SQLITE_ROW) names.push_back(list.text(0));
    for (const std::string& name : names) {
        SqlStatement columns(db.handle(), "SELECT name FROM pragma_table_info(?)");
        columns.bind(1, name);
        auto& set = tables[name];
        while (columns.ok() && columns.step() == SQLITE_ROW) set.insert(columns.text(0));
    }
    return tables;
}

// The schema's own tables, read from a scratch database made with it, so the
// check never lags behind the schema.
const Tables& schema_tables() {
    static const Tables tables = [] {
        SqlDb scratch;
        std::string ignored;
        if (!scratch.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, ignored) ||
            !scratch.exec(kSchema, ignored))
            return Tables();
        return tables_of(scratch);
    }();
    return tables;
}

// A store of ours is taken only when SQLite finds its pages sound and every
// table of the schema is there with its columns: a damaged file would
// otherwise lose what is written to it, or answer queries with nothing.
// SQLite's reason in one line: its rows (and the lines within them, the
// first only "*** in database main ***") joined, cut at a length a message
// can carry.
std::string quick_check_reason(SqlStatement& check, int& rc) {
    constexpr std::size_t kMaxReason = 2000;
    std::string reason;
    for (; rc == SQLITE_ROW && reason.size() < kMaxReason; rc = check.step()) {
        const std::string row = check.text(0);
        for (std::size_t at = 0; at < row.size();) {
            const std::size_t end = std::min(row.find('\n', at), row.size());
            const std::string line = row.substr(at, end - at);
            at = end + 1;
            if (line.empty() || line.compare(0, 4, "*** ") == 0) continue;
            reason += (reason.empty() ? "" : "; ") + line;
        }
    }
    if (reason.size() > kMaxReason) reason = reason.substr(0, kMaxReason) + " …";
    return reason;
}

bool check_sound(SqlDb& db, const std::string& path, std::string& error) {
    // At most 20 findings: the first say what is wrong.
    SqlStatement check(db.handle(), "PRAGMA quick_check(20)");
    int rc = check.ok() ? check.step() : SQLITE_ERROR;
    const bool sound = rc == SQLITE_ROW && check.text(0) == "ok";
    if (!sound) {
        std::string reason = rc == SQLITE_ROW ? quick_check_reason(check, rc) : std::string();
        // A read error part-way (a damaged page) is part of the reason.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) reason += (reason.empty() ? "" : "; ") + db.message();
        error =
            path + " is damaged (" + reason + "); not touched (restore a copy, or start a new store in another file)";
        return false;
    }
    const Tables present = tables_of(db);
    for (const auto& [table, columns] : schema_tables()) {
        const auto found = present.find(table);
        if (found == present.end()) {
            error = path + " is damaged (table " + table + " is missing); not touched";
            return false;
        }
        for (const std::string& column : columns)
            if (!found->second.count(column)) {
                error = path + " is damaged (column " + table + "." + column + " is missing); not touched";
                return false;
            }
    }
    return true;
}

bool file_is_empty(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 || st.st_size == 0;
}

// Reads the marks of an existing file without writing to it.
bool probe(const std::string& path, int& application_id, int& version, long long& objects, std::string& error) {
    SqlDb db;
    if (!db.open(path, SQLITE_OPEN_READONLY, error)) return false;
    SqlStatement s(db.handle(), "SELECT count(*) FROM sqlite_master");
    if (!s.ok() || s.step() != SQLITE_ROW) {
        const bool damaged = (sqlite3_extended_errcode(db.handle()) & 0xff) == SQLITE_CORRUPT;
        error = path + (damaged ? " is damaged (" : " is not a SQLite database (") + db.message() + "); not touched";
        return false;
    }
    objects = s.integer(0);
    application_id = static_cast<int>(db.scalar("PRAGMA application_id", 0));
    version = static_cast<int>(db.scalar("PRAGMA user_version", 0));
    if (application_id == kStoreApplicationId && version == kStoreSchemaVersion) return check_sound(db, path, error);
    return true;
}

bool check_marks(const std::string& path, bool& create, std::string& error) {
    // SQLite would open a FIFO and wait in its first read.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    create = file_is_empty(path);
    if (create) return true;
    int application_id = 0, version = 0;
    long long objects = 0;
    if (!probe(path, application_id, version, objects, error)) return false;
    if (application_id == 0 && objects == 0) {
        create = true;  // an empty SQLite database
    } else if (application_id != kStoreApplicationId) {
        error = path + " is a database of another program; not touched";
        return false;
    } else if (version != kStoreSchemaVersion) {
        error = path + " has store schema version " + std::to_string(version) + ", this build knows version " +
                std::to_string(kStoreSchemaVersion) + " only; not touched (use a newer build or another file)";
        return false;
    }
    return true;
}

}  // namespace

bool open_store_for_reading(SqlDb& db, const std::string& path, std::string& error) {
    bool create = false;
    if (!check_marks(path, create, error)) return false;
    if (create) {
        error = path + " holds no store";
        return false;
    }
    return db.open(path, SQLITE_OPEN_READONLY, error);
}

bool open_store_file(SqlDb& db, const std::string& path, std::string& error) {
    bool create = false;
    if (!check_marks(path, create, error)) return false;
    if (!db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, error)) return false;
    // WAL lets the web view read while frames are written; NORMAL sync is
    // safe with WAL and keeps a flood from waiting on the disk per batch.
    // Every acknowledged upload is a commit of its own: the log is folded
    // back early and cut back after, so it stays small (StoreSchema.h).
    const std::string setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=" +
                              std::to_string(kStoreWalCheckpointPages) +
                              "; PRAGMA journal_size_limit=" + std::to_string(kStoreWalLimitBytes) + ";";
    if (!db.exec(setup.c_str(), error)) {
        error = "cannot set up " + path + ": " + error;
        db.close();
        return false;
    }
    if (!create) return true;
    const std::string script = std::string("BEGIN;") + kSchema +
                               "PRAGMA application_id=" + std::to_string(kStoreApplicationId) +
                               "; PRAGMA user_version=" + std::to_string(kStoreSchemaVersion) + "; COMMIT;";
    if (!db.exec(script.c_str(), error)) {
        std::string ignored;
        db.exec("ROLLBACK", ignored);
        error = "cannot create the store in " + path + ": " + error;
        db.close();
        return false;
    }
    return true;
}

}  // namespace vantrel::platform
