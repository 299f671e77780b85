// What the project check reads in a Lua station script without running it:
// the script and every file it includes by a literal name are compiled, and
// the literal calls are collected, cmd("...") with its device command and
// get("...") and set("...", ...) with their variables. A file included
// from the station library brings the variables the library declares it
// needs (NAME.vars.json beside NAME.lua, in the project's "variables" form).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::host {

struct ScriptPlace {
    std::string file;  // the file's name as the messages show it
    int line = 0;
};

struct ScriptFacts {
    struct Problem {
        ScriptPlace at;
        std::string message;   // a file that does not compile or cannot be included
        bool compile = false;  // the file cannot be read or compiled: no run can start
    };
    struct Literal {
        ScriptPlace at;
        std::string text;  // a cmd() text, or a variable name
    };
    struct Written : Literal {
        const char* type = "string";  // the project type the literal written fits
    };
    struct Needed {
        ScriptPlace at;               // the include of the file that needs it
        std::string declared_in;      // the declaration file's name
        nlohmann::ordered_json decl;  // the variable as the project would declare it
    };
    int files = 0;  // the files read and compiled
    std::vector<Problem> problems;
    std::vector<Literal> commands;
    std::vector<Literal> reads;
    std::vector<Written> writes;
    std::vector<Needed> needs;
};

// The facts of the script at `path`, its includes looked up in `folders`
// as include() does at run time.
ScriptFacts read_script(const std::string& path, const std::vector<std::string>& script_path);

}  // namespace vantrel::host
