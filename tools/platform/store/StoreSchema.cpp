#include "tools/platform/store/StoreSchema.h"

#include <sys/stat.h>

namespace platform {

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
        error = path + " is not a SQLite database (" + db.message() + "); not touched";
        return false;
    }
    objects = s.integer(0);
    application_id = static_cast<int>(db.scalar("PRAGMA application_id", 0));
    version = static_cast<int>(db.scalar("PRAGMA user_version", 0));
    return true;
}

bool check_marks(const std::string& path, bool& create, std::string& error) {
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

}  // namespace platform
