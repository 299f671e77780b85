/*
 * Reads a store and writes its values as CSV tables. export_main turns the command line into
 * options and calls export_csv, which runs one prepared query per station and data kind, folds the
 * item rows into Row records in memory and hands them to write_table; export_alarms then follows
 * on the same connection. The folding relies on the query's order, which keeps the items of a
 * frame together and lower frame ids first within a DataTime. A failure ends the export with a
 * message, and files finished before it stay in the folder and in the list of names.
 */
#include "tools/platform/store/StoreExport.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <set>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "tools/common/CodeTable.h"
#include "tools/common/CommandLine.h"
#include "tools/common/FrameRecord.h"
#include "tools/common/ItemKey.h"
#include "tools/common/NumberText.h"
#include "tools/platform/store/StoreRows.h"
#include "tools/platform/store/StoreSchema.h"

namespace vantrel::platform {

// Works on bytes, so a three-byte UTF-8 character becomes three '_'. Different texts can give the
// same result ("A/1" and "A 1" both give "A_1"); export_csv numbers such names apart.
std::string safe_file_part(const std::string& text) {
    std::string out;
    // The cut leaves room for the kind word, a number and ".csv" within the 255 bytes file systems
    // commonly allow for a name.
    for (const char c : text.substr(0, 100)) {
        const bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        out += keep ? c : '_';
    }
    // Empty text becomes "_" and ".." becomes "_..", so neither an empty name nor a folder
    // reference comes out.
    if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
    return out;
}

std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is doubled: a"b,c is written as "a""b,c".
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// The order here is the order in which a station's files are written. The words must differ from
// each other, as they are what tells the files of one station apart.
const std::vector<DataKind>& data_kinds() {
    static const std::vector<DataKind> kinds = {{"2011", "realtime"}, {"2051", "minute"}, {"2061", "hour"},
                                                {"2031", "day"},      {"2021", "state"},  {"2041", "runtime"}};
    return kinds;
}

namespace {

// One row of a table: the values of one DataTime, from an upload, a history
// answer, or both (the same record counted once; the upload's values).
struct Row {
    // `received` is the arrival time of the frame whose values the row shows, not of a later
    // resend or answer.
    std::string data_time, received, verdict;
    bool upload = false, answer = false;
    std::map<std::string, std::string> values;  // "w01018-Avg" -> value
    std::set<std::string> invalid;              // keys whose value is no number where one is due
};

// "20260101120000" as "2026-01-01 12:00:00", which a spreadsheet reads as a
// time (the digits alone it shows as 2.02601E+13); other text as it is.
std::string data_time_cell(const std::string& text) {
    // Fourteen digits are not enough: "20261301000000" names month 13, so it stays as received
    // instead of being dressed up as a time.
    if (text.size() != 14 || text.find_first_not_of("0123456789") != std::string::npos || !data_time_ms(text)) {
        return text;
    }
    return text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2) + " " + text.substr(8, 2) + ":" +
           text.substr(10, 2) + ":" + text.substr(12, 2);
}

// A value a spreadsheet would run as a formula ("=HYPERLINK(...)", "@SUM")
// is written with a leading apostrophe, which shows it as text; numbers
// such as "-3.5" stay numbers.
std::string value_cell(const std::string& value) {
    // The apostrophe goes in before the CSV quoting and so ends up inside the quotes: =A1,B1
    // becomes "'=A1,B1".
    if (value.empty() || std::string("=+-@\t\r").find(value[0]) == std::string::npos || common::decimal_number(value))
        return csv_field(value);
    return csv_field("'" + value);
}

// A concentration or an amount must be a number; a frame whose CRC is
// right may still carry "abc" there, and the export says so.
bool numeric_field(const std::string& field) {
    const common::UnitKind kind = common::unit_kind_of(field);
    return kind == common::UnitKind::Concentration || kind == common::UnitKind::Amount;
}

// The key comes first, then the Chinese name and the unit in brackets where the code table has
// them; a code it does not know is headed by its key.
std::string column_head(const std::string& key) {
    const common::CodeTable& codes = common::CodeTable::builtin();
    const common::ItemName n = codes.describe(key);
    std::string head = key;
    if (n.code_entry) head += " " + n.code_entry->name_zh;
    const std::string unit = codes.unit_of(n);
    if (!unit.empty()) head += " [" + unit + "]";
    return head;
}

// Columns by factor, and within one the order an engineer reads them in.
int field_rank(const std::string& field) {
    static const char* const order[] = {"Rtd",   "Avg",   "Min",  "Max",     "Cou",       "ZsRtd", "ZsAvg",
                                        "ZsMin", "ZsMax", "Data", "DayData", "NightData", "Flag",  "EFlag"};
    for (int i = 0; i < static_cast<int>(sizeof order / sizeof order[0]); ++i)
        if (field == order[i]) return i;
    // Above the last index of the list (13), so fields not listed come after those that are.
    return 100;
}

// A strict ordering, as std::sort requires: code, then field rank, then field name. "w01018-Rtd"
// (rank 0) comes before "w01018-Avg" (rank 1), and the name decides only between fields that share
// rank 100.
bool column_before(const std::string& a, const std::string& b) {
    const common::ItemKey ka = common::split_item_key(a), kb = common::split_item_key(b);
    if (ka.code != kb.code) return ka.code < kb.code;
    const int ra = field_rank(ka.field), rb = field_rank(kb.field);
    return ra != rb ? ra < rb : ka.field < kb.field;
}

bool write_table(const std::string& path, const std::vector<Row>& rows, const std::vector<std::string>& keys,
                 const ExportOptions& options) {
    // Binary mode keeps each "\r\n" as written; an earlier export under the same name is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // The mark counts only as the very first bytes of the file, so it goes out before the heading.
    if (options.bom) out << "\xEF\xBB\xBF";
    out << "DataTime,source,verdict,received";
    for (const std::string& key : keys) out << ',' << csv_field(column_head(key));
    out << ",invalid values\r\n";
    for (const Row& r : rows) {
        // export_csv sets at least one of the two marks on each row, so a row without `upload`
        // came from a history answer.
        const char* source = r.upload && r.answer ? "upload+history" : r.upload ? "upload" : "history";
        out << csv_field(data_time_cell(r.data_time)) << ',' << source << ',' << csv_field(r.verdict) << ','
            << csv_field(r.received);
        for (const std::string& key : keys) {
            const auto v = r.values.find(key);
            // A key this row lacks still gets its comma, which keeps later cells under their
            // headings.
            out << ',' << (v == r.values.end() ? std::string() : value_cell(v->second));
        }
        std::string invalid;
        for (const std::string& key : r.invalid) invalid += (invalid.empty() ? "" : " ") + key;
        out << ',' << csv_field(invalid) << "\r\n";
    }
    // Stream errors stick and buffered data may fail only when flushed, so this one test covers
    // all the writes above, a full disk included.
    return static_cast<bool>(out.flush());
}

// The exceedance events the web view kept (a store without them has no
// alarms table, or an empty one, and gets no file).
bool export_alarms(SqlDb& db, const std::string& dir, std::vector<std::string>& written, std::string& error,
                   const ExportOptions& options) {
    // Asked first because preparing the query below fails when the table does not exist, and that
    // absence is no error.
    if (db.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'alarms'", 0) == 0) return true;
    SqlStatement q(db.handle(),
                   "SELECT id, mn, code, cn, above, bound, start_ms, end_ms, opening, peak, closing, lastv, "
                   "acknowledged_by, acknowledged_ms FROM alarms ORDER BY start_ms, id");
    if (!q.ok()) {
        error = "cannot read the alarms: " + db.message();
        return false;
    }
    // The text is collected in memory, so a failed read or an empty table leaves no half-written
    // file behind.
    std::string text = options.bom ? "\xEF\xBB\xBF" : "";
    text +=
        "id,MN,factor,kind,limit,start,end,duration_min,opening,peak,closing,values,acknowledged_by,acknowledged\r\n";
    std::size_t rows = 0;
    int rc = SQLITE_ROW;
    while ((rc = q.step()) == SQLITE_ROW) {
        ++rows;
        // An event without an end time is still open: its end cell says "open" and its duration
        // stays empty.
        const bool open = q.is_null(7);
        const auto number = [&](int column) {
            if (q.is_null(column)) return std::string();
            char digits[32];
            // Ten significant digits print 0.1 as "0.1" without binary rounding noise; sign, point
            // and exponent still fit well within the 32 bytes.
            std::snprintf(digits, sizeof digits, "%.10g", q.real(column));
            return std::string(digits);
        };
        // The column order must match both the heading above and the column numbers of the SELECT.
        // The limit carries its direction (">50" for an upper one), and the duration is cut to
        // whole minutes: 119999 ms gives 1.
        text += std::to_string(q.integer(0)) + "," + csv_field(q.text(1)) + "," + csv_field(q.text(2)) + "," +
                csv_field(q.text(3)) + "," + (q.integer(4) ? ">" : "<") + number(5) + "," +
                common::local_time_text(q.integer(6), common::TimeLayout::Seconds) + "," +
                (open ? std::string("open") : common::local_time_text(q.integer(7), common::TimeLayout::Seconds)) +
                "," + (open ? std::string() : std::to_string((q.integer(7) - q.integer(6)) / 60000)) + "," + number(8) +
                "," + number(9) + "," + number(10) + "," + std::to_string(q.integer(11)) + "," +
                csv_field(q.is_null(12) ? std::string() : q.text(12)) + "," +
                (q.is_null(13) ? std::string() : common::local_time_text(q.integer(13), common::TimeLayout::Seconds)) +
                "\r\n";
    }
    if (rc != SQLITE_DONE) {
        error = "cannot read the alarms to the end: " + db.message();
        return false;
    }
    if (rows == 0) return true;
    struct stat st {};
    const std::string path = dir + "/alarms.csv";
    // lstat looks at the name itself, so a symbolic link is refused like a folder or a FIFO; a
    // name not yet in use passes.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Also catches a file that could not be opened, since the stream is then already in its failed
    // state.
    if (!out.flush()) {
        error = "cannot write " + path;
        return false;
    }
    written.push_back("alarms.csv");
    return true;
}

}  // namespace

// Adds to `written` without clearing it; the names in it are relative to `dir`.
bool export_csv(const std::string& db_path, const std::string& dir, std::vector<std::string>& written,
                std::string& error, const ExportOptions& options) {
    SqlDb db;
    // Comes before the folder is made, so a wrong store path does not leave an empty folder.
    if (!open_store_for_reading(db, db_path, error)) return false;
    // Creates the last folder of the path only; its parents must exist. A name already there
    // passes, and if it is no folder the first write fails.
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot create " + dir;
        return false;
    }
    // Frames without an MN and those with an empty one count as one station; the row query applies
    // the same coalesce, so it finds both.
    SqlStatement stations(db.handle(), "SELECT DISTINCT coalesce(mn, '') FROM frames ORDER BY 1");
    // A data frame under the QN of a request, or (packets with a QN of
    // their own) one of the request's kind that came while the request
    // was open, answers it; everything else is the station's own upload.
    SqlStatement rows(
        db.handle(),
        "SELECT f.id, f.time, f.verdict, coalesce(i.data_time, ''), i.code, i.field, i.value, "
        "f.qn IN (SELECT qn FROM exchanges WHERE qn IS NOT NULL) OR EXISTS (SELECT 1 FROM exchanges x "
        "WHERE x.station = f.station AND x.cn = f.cn AND f.ms <= x.ms "
        "AND f.ms >= x.ms - coalesce(x.latency_ms, 0)), i.number IS NULL FROM items i JOIN frames f ON f.id = i.frame "
        "WHERE coalesce(f.mn, '') = ? AND f.cn = ? AND i.field <> '' AND (? OR f.verdict = 'ok') "
        "ORDER BY i.data_time, f.id, i.rowid");
    if (!stations.ok() || !rows.ok()) {
        error = db_path + ": " + db.message();
        return false;
    }
    // Kept across all stations, because two MNs can turn into the same file name.
    std::set<std::string> names;
    int listed = SQLITE_ROW;
    while ((listed = stations.step()) == SQLITE_ROW) {
        const std::string mn = stations.text(0);
        for (const DataKind& kind : data_kinds()) {
            rows.bind(1, mn);
            rows.bind(2, std::string(kind.cn));
            // 1 makes the verdict condition true for every frame; 0 lets only "ok" frames through.
            rows.bind(3, static_cast<std::int64_t>(options.all_frames ? 1 : 0));
            std::vector<Row> table;
            std::map<std::string, std::size_t> passed_at;  // DataTime -> its row of passed frames
            std::set<std::string> keys;
            long long frame = -1;
            // An index and not a pointer, because `table` may move its rows when it grows.
            std::size_t current = 0;
            bool skip = false;
            int rc = SQLITE_ROW;
            while ((rc = rows.step()) == SQLITE_ROW) {
                const long long id = rows.integer(0);
                const std::string verdict = rows.text(2), data_time = rows.text(3);
                // For the time window: an exchange stored at ms 10500 with a latency of 500 claims
                // the frames of its station and CN that arrived from 10000 to 10500.
                const bool answer = rows.integer(7) != 0;
                // The first item of a frame decides for the whole frame; `current` and `skip`
                // carry that decision to its other items.
                if (id != frame) {
                    frame = id;
                    skip = false;
                    const auto at = passed_at.find(data_time);
                    // Only passed frames are merged. With --all-frames a failed one keeps a row of
                    // its own, even when its DataTime is already in the table.
                    if (verdict == "ok" && at != passed_at.end()) {
                        // The same record again: counted once, with the
                        // upload's values when there is an upload.
                        current = at->second;
                        Row& r = table[current];
                        if (answer || r.upload) {
                            r.answer = r.answer || answer;
                            skip = true;  // a history answer, or a resend of the upload
                        } else {
                            // The upload came after the answer: if frame 7 answered a request and
                            // frame 9 uploads the same DataTime, the row has both marks and the
                            // values and arrival time of frame 9.
                            r.upload = true;
                            r.values.clear();
                            r.received = rows.text(1);
                        }
                    } else {
                        Row r;
                        r.data_time = data_time;
                        r.received = rows.text(1);
                        r.verdict = verdict;
                        (answer ? r.answer : r.upload) = true;
                        table.push_back(std::move(r));
                        current = table.size() - 1;
                        // A failed frame is not entered, so a later good one with the same
                        // DataTime starts its own row and does not mix with its values.
                        if (verdict == "ok") passed_at[data_time] = current;
                    }
                }
                if (skip) continue;
                // The query leaves out items with an empty field, so both halves of the key are
                // meaningful.
                const std::string key = rows.text(4) + "-" + rows.text(5);
                keys.insert(key);
                table[current].values[key] = rows.text(6);
                // A key that occurs twice in a frame keeps its last value, and the mark follows
                // it: "abc" and then "3.5" leaves 3.5 unmarked. A missing number alone is not
                // enough, as frame_row stores none for a Flag either.
                if (rows.integer(8) != 0 && numeric_field(rows.text(5))) table[current].invalid.insert(key);
                else table[current].invalid.erase(key);
            }
            // SQLite refuses new bindings on a statement that is still in use, so it is reset
            // before the next kind or station.
            rows.reset();
            // A read that fails half-way (a page damaged after the check)
            // must not pass for the end of the rows.
            if (rc != SQLITE_DONE) {
                error = db_path + ": cannot be read to the end (" + db.message() + ")";
                return false;
            }
            // A kind the station has no values of gets no file.
            if (table.empty()) continue;
            const std::string base = safe_file_part(mn.empty() ? "no-MN" : mn) + "_" + kind.word;
            std::string name = base + ".csv";
            // The second "A_1_day" becomes "A_1_day-2.csv", so it does not overwrite the first
            // within this run.
            for (int n = 2; names.count(name); ++n) name = base + "-" + std::to_string(n) + ".csv";
            names.insert(name);
            // A FIFO planted under the name would hold the export for ever.
            struct stat st {};
            if (::lstat((dir + "/" + name).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
                error = dir + "/" + name + ": not a regular file";
                return false;
            }
            std::vector<std::string> columns(keys.begin(), keys.end());
            // The set has removed duplicates but sorts by plain text, which would put "Avg" before
            // "Rtd".
            std::sort(columns.begin(), columns.end(), column_before);
            if (!write_table(dir + "/" + name, table, columns, options)) {
                error = "cannot write " + dir + "/" + name;
                return false;
            }
            written.push_back(name);
        }
    }
    if (listed != SQLITE_DONE) {
        error = db_path + ": cannot be read to the end (" + db.message() + ")";
        return false;
    }
    return export_alarms(db, dir, written, error, options);
}

// Returns 0 when files were written and 1 on failure or when there was nothing to write. Paths go
// to stdout and messages to stderr, so the list can be piped.
int export_main(int argc, char** argv) {
    CLI::App app{"Writes the stored data as CSV, one table per station (MN) and data kind, a row per DataTime"};
    std::string db, dir;
    ExportOptions options;
    bool no_bom = false;
    app.add_option("--db", db, "The store")->required();
    app.add_option("--csv", dir, "Folder for the CSV files (created if missing)")->required();
    app.add_flag("--all-frames", options.all_frames, "Also the frames that failed a check, marked by their verdict");
    app.add_flag("--no-bom", no_bom, "Leave out the UTF-8 byte-order mark");
    // A result of 0 or more is an exit code and ends the program here; a negative one means carry
    // on.
    if (const int done = common::parse_command_line(app, argc, argv); done >= 0) return done;
    std::vector<std::string> written;
    std::string error;
    options.bom = !no_bom;
    if (!export_csv(db, dir, written, error, options)) {
        std::cerr << "hj212-platform export: " << error << '\n';
        return 1;
    }
    // An alarms.csv on its own is enough to count as an export.
    if (written.empty()) {
        std::cerr << "hj212-platform export: " << db << " holds no stored values to export\n";
        return 1;
    }
    for (const auto& name : written) std::cout << dir << '/' << name << '\n';
    return 0;
}

}  // namespace vantrel::platform
