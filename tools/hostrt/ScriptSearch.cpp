/*
 * Turns an include name into a real path in two stages. is_include_name() judges the text alone,
 * then find_include() walks the folders in order, resolves the first entry it finds and compares
 * the result with the resolved folders. include_folders() builds the list that both rely on for
 * its order.
 */
#include "tools/hostrt/ScriptSearch.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

#ifndef VANTREL_STATION_LIBRARY
// This fallback is relative, so it depends on the working directory of the process.
#define VANTREL_STATION_LIBRARY "examples"
#endif

namespace vantrel::host {

namespace {

constexpr std::size_t kMaxNameBytes = 255;

bool plain_part(const std::string& part) {
    if (part.empty() || part[0] == '.') return false;  // also "." and ".."
    for (char c : part)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

// The path with every symbolic link resolved, or empty when it has none.
std::string resolved(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Both paths must be resolved already. /lib2/a.lua is not inside /lib, because the character after
// the prefix is "2" and not "/".
bool inside(const std::string& file, const std::string& folder) {
    if (folder.empty()) return false;
    if (folder == "/") return true;
    return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 && file[folder.size()] == '/';
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool is_include_name(const std::string& name) {
    if (name.size() < 5 || name.size() > kMaxNameBytes || name.compare(name.size() - 4, 4, ".lua") != 0) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        // A leading, doubled or trailing slash leaves an empty part, which plain_part() refuses;
        // that is how /a.lua fails.
        if (!plain_part(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
            return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

bool find_include(const std::string& name, const std::vector<std::string>& folders, std::string& path,
                  std::string& error) {
    if (!is_include_name(name)) {
        error = "include: " + name + " is not a .lua file name (plain names joined by /, no .., no absolute path)";
        return false;
    }
    std::vector<std::string> allowed;
    // Keeps one entry per folder, empty when it does not resolve, so that index i means the same
    // folder in both lists.
    for (const std::string& folder : folders) allowed.push_back(resolved(folder));
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (allowed[i].empty()) continue;
        const std::string candidate = folders[i] + "/" + name;
        struct stat st {};
        // lstat counts a link as found even when its target is missing, so the search does not go
        // on to a later folder.
        if (::lstat(candidate.c_str(), &st) != 0) continue;
        const std::string target = resolved(candidate);
        bool ok = false;
        // The target may lie in any of the folders, so a link from one script folder into another
        // is accepted.
        for (const std::string& folder : allowed) ok = ok || inside(target, folder);
        if (!ok) {
            // Said without the target: where a link points is not the script's business.
            error = "include: " + name + " in " + folders[i] + " leads outside the script folders; refused";
            return false;
        }
        path = target;
        return true;
    }
    error = "include: " + name + " not found in";
    for (std::size_t i = 0; i < folders.size(); ++i) error += (i ? ", " : " ") + folders[i];
    return false;
}

std::string station_library_folder() { return VANTREL_STATION_LIBRARY; }

std::vector<std::string> include_folders(const std::string& script_file, const std::vector<std::string>& script_path) {
    std::vector<std::string> folders{folder_of(script_file)};
    folders.insert(folders.end(), script_path.begin(), script_path.end());
    folders.push_back(station_library_folder());
    return folders;
}

}  // namespace vantrel::host
