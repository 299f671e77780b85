// hj212-platform export: the stored data as CSV, one table per station (MN)
// and data kind, a row per DataTime and a column per factor field.
#pragma once

#include <string>
#include <vector>

namespace vantrel::platform {

// A file name from station text: letters, digits, '-' and '.' stay, the rest
// becomes '_', and it never starts with '.', so no name leaves the folder.
std::string safe_file_part(const std::string& text);
// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string csv_field(const std::string& text);

struct ExportOptions {
    bool all_frames = false;  // frames that failed a check too, marked by their verdict
    bool bom = true;          // a UTF-8 byte-order mark, so spreadsheet programs read the Chinese names right
};

// The data kinds kept apart, by CN, and the file-name word of each.
struct DataKind {
    const char* cn;
    const char* word;
};
const std::vector<DataKind>& data_kinds();

// Writes DIR/<MN>_<kind>.csv for every station and data kind in the store;
// the names written go to `written`. False with a message on failure.
bool export_csv(const std::string& db_path, const std::string& dir, std::vector<std::string>& written,
                std::string& error, const ExportOptions& options = {});

// The "export" subcommand's command line; returns the exit code.
int export_main(int argc, char** argv);

}  // namespace vantrel::platform
