/*
 * Writes the stored items to CSV files, one for each pair of MN and code. export_main reads the
 * command line and calls export_csv, which opens the store for reading, lists the pairs with one
 * statement and fetches the rows of each with a second one that is bound anew every time. Names
 * and fields pass through safe_file_part and csv_field on the way out. An error ends the export at
 * once, and files written before it stay in the folder.
 */
#include "tools/platform/StoreExport.h"

#include <fstream>
#include <iostream>
#include <set>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "tools/platform/StoreSchema.h"

namespace platform {

// Works on bytes, so a multi-byte character becomes several underscores. A '/' is replaced, which
// keeps the name inside the folder, and a leading '.' gets an underscore before it: ".." becomes
// "_..".
std::string safe_file_part(const std::string& text) {
    std::string out;
    for (const char c : text.substr(0, 100)) {
        const bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        out += keep ? c : '_';
    }
    if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
    return out;
}

// A field with a comma, quote or line break is put in quotes and its quotes are doubled: a"b
// becomes "a""b".
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

bool export_csv(const std::string& db_path, const std::string& dir, std::vector<std::string>& written,
                std::string& error) {
    SqlDb db;
    if (!open_store_for_reading(db, db_path, error)) return false;
    // Creates the last folder of the path only; its parents must exist. An existing folder is used
    // as it is.
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot create " + dir;
        return false;
    }
    // coalesce joins NULL and empty MNs into one group. The second statement must do the same,
    // since "= ?" would never match a NULL.
    SqlStatement tables(db.handle(), "SELECT DISTINCT coalesce(mn, ''), code FROM items ORDER BY 1, 2");
    // The six columns must keep the order of the CSV heading written below.
    SqlStatement rows(db.handle(),
                      "SELECT f.time, coalesce(i.data_time, ''), coalesce(f.cn, ''), i.field, i.value, "
                      "coalesce(i.flag, '') FROM items i JOIN frames f ON f.id = i.frame "
                      "WHERE coalesce(i.mn, '') = ? AND i.code = ? ORDER BY i.rowid");
    if (!tables.ok() || !rows.ok()) {
        error = db_path + ": " + db.message();
        return false;
    }
    std::set<std::string> names;
    int listed = SQLITE_ROW;
    while ((listed = tables.step()) == SQLITE_ROW) {
        const std::string mn = tables.text(0), code = tables.text(1);
        const std::string base = safe_file_part(mn.empty() ? "no-MN" : mn) + "_" + safe_file_part(code);
        std::string name = base + ".csv";
        // Different codes can become the same name: "a/b" and "a:b" both give "a_b", so the second
        // file ends in "-2.csv".
        for (int n = 2; names.count(name); ++n) name = base + "-" + std::to_string(n) + ".csv";
        names.insert(name);
        // A FIFO planted under the name would hold the export for ever.
        struct stat st {};
        // lstat does not follow links, so a symbolic link is refused as well. If nothing has that
        // name yet, the call fails and the export goes on.
        if (::lstat((dir + "/" + name).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            error = dir + "/" + name + ": not a regular file";
            return false;
        }
        std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + dir + "/" + name;
            return false;
        }
        out << "received,data_time,cn,field,value,flag\n";
        rows.bind(1, mn);
        rows.bind(2, code);
        int rc = SQLITE_ROW;
        while ((rc = rows.step()) == SQLITE_ROW) {
            for (int c = 0; c < 6; ++c) out << (c ? "," : "") << csv_field(rows.text(c));
            out << '\n';
        }
        // SQLite refuses new bindings on a statement that is still running, so it is reset before
        // the next pair.
        rows.reset();
        // A read that fails half-way (a page damaged after the check) must
        // not pass for the end of the rows.
        if (rc != SQLITE_DONE) {
            error = db_path + ": cannot be read to the end (" + db.message() + ")";
            return false;
        }
        // Output is buffered, so a full disk may show up only at this flush.
        if (!out.flush()) {
            error = "cannot write " + dir + "/" + name;
            return false;
        }
        written.push_back(name);
    }
    if (listed != SQLITE_DONE) {
        error = db_path + ": cannot be read to the end (" + db.message() + ")";
        return false;
    }
    return true;
}

int export_main(int argc, char** argv) {
    CLI::App app{"Writes the stored CP items as CSV, one file per station (MN) and code"};
    std::string db, dir;
    app.add_option("--db", db, "The store")->required();
    app.add_option("--csv", dir, "Folder for the CSV files (created if missing)")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Asking for help ends with 0; any other parse error becomes 2, apart from the 1 of a
        // failed or empty export.
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    std::vector<std::string> written;
    std::string error;
    if (!export_csv(db, dir, written, error)) {
        std::cerr << "hj212-platform export: " << error << '\n';
        return 1;
    }
    if (written.empty()) {
        std::cerr << "hj212-platform export: " << db << " holds no stored values to export\n";
        return 1;
    }
    for (const auto& name : written) std::cout << dir << '/' << name << '\n';
    return 0;
}

}  // namespace platform
