// vantrel-host --check: mistakes in a project that the driver would run
// silently (a command or template naming a variable that does not exist, a
// literal the filler would replace, channel 0 written by the collection
// cycle) and ones the host cannot run (a timer without a positive period).
#pragma once

#include <string>
#include <vector>

#include "tools/host/ProjectFile.h"

namespace hostrt {

struct Finding {
    bool error = false;  // the project cannot run as written; otherwise a warning
    int line = 0;        // in the project file; 0 when not found
    std::string message;
};

// text: the project file; project: what it loaded to, or nullptr when it
// did not load (loadError then says why, and is reported as an error).
std::vector<Finding> CheckProject(const std::string& text, const Project* project, const std::string& loadError);

// Reads the file, loads it and checks it; `project` gets what loaded.
std::vector<Finding> CheckProjectFile(const std::string& path, Project& project, bool& loaded);

}  // namespace hostrt
