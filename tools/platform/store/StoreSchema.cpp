#include "tools/platform/store/StoreSchema.h"

#include <map>
#include <set>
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
bool check_sound(SqlDb& db, const std::string& path, std::string& error) {
    SqlStatement check(db.handle(), "PRAGMA quick_check");
    std::string verdict;
    int rc = check.ok() ? check.step() : SQLITE_ERROR;
    if (rc == SQLITE_ROW) verdict = check.text(0);
    if (rc != SQLITE_ROW || verdict != "ok") {
        error = path + " is damaged (" + (rc == SQLITE_ROW ? verdict : db.message()) +
                "); not touched (restore a copy, or start a new store in another file)";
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
    if (!db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", error)) {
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
