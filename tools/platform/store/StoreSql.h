// A thin owner of a SQLite connection and its statements, so every handle is
// finalised and closed on every path.
#pragma once

#include <cstdint>
#include <string>

#include <sqlite3.h>

namespace vantrel::platform {

class SqlStatement {
public:
    SqlStatement(sqlite3* db, const char* sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool ok() const { return _stmt != nullptr; }
    void bind(int index, const std::string& text);
    void bind_blob(int index, const std::string& bytes);
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind_null(int index);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    void reset();
    std::string text(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;
    bool is_null(int column) const;

private:
    sqlite3_stmt* _stmt = nullptr;
};

class SqlDb {
public:
    SqlDb() = default;
    ~SqlDb();
    SqlDb(const SqlDb&) = delete;
    SqlDb& operator=(const SqlDb&) = delete;

    // flags: SQLITE_OPEN_* of sqlite3_open_v2.
    bool open(const std::string& path, int flags, std::string& error);
    void close();
    sqlite3* handle() const { return _db; }
    // Runs statements that return no rows; false with the message if one fails.
    bool exec(const char* sql, std::string& error);
    // The first column of the first row of a query, or fallback.
    std::int64_t scalar(const char* sql, std::int64_t fallback);
    std::string message() const;

private:
    sqlite3* _db = nullptr;
};

}  // namespace vantrel::platform
