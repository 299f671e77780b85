// hj212-platform export: the stored CP items as CSV, one table per station
// (MN) and code.
#pragma once

#include <string>
#include <vector>

namespace platform {

// A file name from station text: letters, digits, '-' and '.' stay, the rest
// becomes '_', and it never starts with '.', so no name leaves the folder.
std::string safe_file_part(const std::string& text);
// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string csv_field(const std::string& text);

// Writes DIR/<MN>_<code>.csv for every station and code in the store; the
// names written go to `written`. False with a message on failure.
bool export_csv(const std::string& db_path, const std::string& dir, std::vector<std::string>& written,
                std::string& error);

// The "export" subcommand's command line; returns the exit code.
int export_main(int argc, char** argv);

}  // namespace platform
