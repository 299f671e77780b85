// The station project a developer writes: device, stored configuration, host
// variables, channels, link and script. Read from JSON.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "host/DataType.h"
#include "tools/hostrt/StoredConfigWriter.h"

namespace vantrel::host {

// What is wrong with a project file, in words for the person who wrote it.
struct ProjectError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Simulation {
    enum Kind { None, Ramp, Walk, Clock } kind = None;
    double step = 1.0;
    double min = 0.0;
    double max = 100.0;
    std::string format = "%Y%m%d%H%M%S";  // clock
    bool millis = false;                  // clock: append three digits of ms
};

struct Variable {
    std::string name;
    DATATYPE type = DT_STRING;
    int int_value = 0;
    double double_value = 0.0;
    std::string text_value;
    Simulation simulate;
    bool secret = false;  // a key: its value is never shown (SecretMask.h)
};

struct Channel {
    int channel = 0;
    DATATYPE type = DT_INT;
    int collect = 0;  // collect code handed to CollectDevData
};

struct Timer {
    int every_ms = 1000;
    bool at_start = false;
    std::vector<std::string> commands;
};

struct Project {
    std::string device = "Station1";
    std::string plugin;  // absolute, or empty when the project names none
    std::string host = "127.0.0.1";
    int port = 0;
    int collect_ms = 1000;
    StoredConfig config;
    std::vector<Variable> variables;
    std::vector<Channel> channels;
    std::vector<std::string> startup;
    std::vector<Timer> timers;
    std::string lua_script;  // a Lua station script instead of startup and timers; absolute
    // Folders include() searches after the script's own, before the
    // station library; relative to the project file.
    std::vector<std::string> script_path;
};

// Parses a project text; `baseDir` resolves a relative plug-in path.
// Throws ProjectError with the path of the offending field.
Project parse_project(const std::string& text, const std::string& base_dir);
// Reads and parses a file (ProjectError also for a missing file). `text`,
// when given, gets the file's text: also when it does not parse, empty when
// the file could not be read.
Project load_project(const std::string& path, std::string* text = nullptr);

}  // namespace vantrel::host
