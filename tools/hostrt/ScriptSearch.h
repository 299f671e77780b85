// Where include() finds a script file: the including script's folder, then
// the project's "script_path" folders, then the station library that comes
// with the examples. Nothing outside those folders is ever opened: a name
// is a relative path of plain parts (no "..", no absolute path), and the
// file it names, symbolic links resolved, must lie inside one of them.
#pragma once

#include <string>
#include <vector>

namespace vantrel::host {

// A name include() takes: plain parts joined by "/", ending in ".lua".
bool is_include_name(const std::string& name);

// The file `name` names in the first of `folders` that has it, symbolic
// links resolved, in `path`. False with the reason in `error` (never a byte
// of a refused file): a name that is no include name, a file that resolves
// outside every folder of `folders`, or none that has it.
bool find_include(const std::string& name, const std::vector<std::string>& folders, std::string& path,
                  std::string& error);

// The folder of the examples' station library (hj212_station.lua).
std::string station_library_folder();

// The folders include() searches, in order, for the script `scriptFile`.
std::vector<std::string> include_folders(const std::string& script_file, const std::vector<std::string>& script_path);

}  // namespace vantrel::host
