/*
 * Wraps SQLite's C calls so that a connection and a prepared statement each have one owner that
 * frees them. A statement is prepared in its constructor, bound, stepped and read column by
 * column; reset readies it for another run. SQL that cannot be prepared leaves a null statement,
 * which step reports as SQLITE_MISUSE, so a caller that checks step also catches a failed prepare.
 */
#include "tools/platform/store/StoreSql.h"

namespace vantrel::platform {

SqlStatement::SqlStatement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(_stmt);
        _stmt = nullptr;
    }
}

SqlStatement::~SqlStatement() { sqlite3_finalize(_stmt); }

void SqlStatement::bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT has SQLite take its own copy, so text may be gone before step runs.
    sqlite3_bind_text(_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SqlStatement::bind_blob(int index, const std::string& bytes) {
    sqlite3_bind_blob(_stmt, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void SqlStatement::bind(int index, std::int64_t value) { sqlite3_bind_int64(_stmt, index, value); }
void SqlStatement::bind(int index, double value) { sqlite3_bind_double(_stmt, index, value); }
void SqlStatement::bind_null(int index) { sqlite3_bind_null(_stmt, index); }

int SqlStatement::step() { return _stmt ? sqlite3_step(_stmt) : SQLITE_MISUSE; }

void SqlStatement::reset() {
    if (!_stmt) return;  // sqlite3_clear_bindings does not take a null statement
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
}

std::string SqlStatement::text(int column) const {
    // The text is fetched before its size because the fetch may convert the value, and the size
    // must be that of the converted bytes. SQL NULL comes back as an empty string; is_null tells
    // the two apart.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, column))) : std::string();
}

std::int64_t SqlStatement::integer(int column) const { return sqlite3_column_int64(_stmt, column); }
double SqlStatement::real(int column) const { return sqlite3_column_double(_stmt, column); }
bool SqlStatement::is_null(int column) const { return sqlite3_column_type(_stmt, column) == SQLITE_NULL; }

SqlDb::~SqlDb() { close(); }

bool SqlDb::open(const std::string& path, int flags, std::string& error) {
    close();
    if (sqlite3_open_v2(path.c_str(), &_db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still leaves a handle that holds the error, so the message is read
        // before close drops it.
        error = "cannot open " + path + ": " + message();
        close();
        return false;
    }
    sqlite3_busy_timeout(_db, 2000);
    return true;
}

void SqlDb::close() {
    // With statements still open, sqlite3_close_v2 puts off the real close until the last is
    // finalised.
    if (_db) sqlite3_close_v2(_db);
    _db = nullptr;
}

bool SqlDb::exec(const char* sql, std::string& error) {
    char* text = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &text) == SQLITE_OK) return true;
    error = text ? text : message();
    sqlite3_free(text);
    return false;
}

std::int64_t SqlDb::scalar(const char* sql, std::int64_t fallback) {
    SqlStatement s(_db, sql);
    // A query that fails gives fallback too, just like one without rows; a NULL in the first
    // column gives 0.
    return s.step() == SQLITE_ROW ? s.integer(0) : fallback;
}

std::string SqlDb::message() const { return _db ? sqlite3_errmsg(_db) : "out of memory"; }

}  // namespace vantrel::platform
