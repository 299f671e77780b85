// vantrel-host --check: mistakes in a project that the driver would run
// silently (a command or template naming a variable that does not exist, a
// literal the filler would replace, channel 0 written by the collection
// cycle) and ones the host cannot run (a timer without a positive period).
#pragma once

#include <string>
#include <vector>

#include "tools/hostrt/ProjectFile.h"

namespace vantrel::host {

struct Finding {
    Finding() = default;
    Finding(bool is_error, int at_line, std::string text, std::string in_file = {}, std::string json = {})
        : error(is_error),
          line(at_line),
          message(std::move(text)),
          file(std::move(in_file)),
          snippet(std::move(json)) {}
    bool error = false;  // the project cannot run as written; otherwise a warning
    int line = 0;        // in `file`; 0 when not found
    std::string message;
    std::string file;     // a script's name; empty for the project file
    std::string snippet;  // JSON to paste into the project, when there is some
    bool stops = false;   // no run can start: the project or a script does not load
};

// text: the project file; project: what it loaded to, or nullptr when it
// did not load (loadError then says why, and is reported as an error). A
// project with a Lua script has it read too (ScriptCheck.h): what does not
// compile, cmd() texts, and variables the scripts use that it lacks.
std::vector<Finding> check_project(const std::string& text, const Project* project, const std::string& load_error);

// Reads the file, loads it and checks it; `project` gets what loaded.
std::vector<Finding> check_project_file(const std::string& path, Project& project, bool& loaded);

}  // namespace vantrel::host
