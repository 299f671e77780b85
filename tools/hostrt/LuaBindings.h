// The functions a station script sees (see LuaScript.h), and the reading of
// script files: text only (a precompiled chunk could crash the engine), at
// most 1 MiB, named by their file name in error messages.
#pragma once

#include <string>

struct lua_State;

namespace vantrel::host {

class ScriptRunner;

// The runner whose state L is (LuaScript puts itself in the extra space).
ScriptRunner& script_of(lua_State* L);
void open_station_libraries(lua_State* L);
// Pushes the compiled chunk; false with "file:line: message" if not.
// `text`, when given, gets the file's text once it was read.
bool load_script_file(lua_State* L, const std::string& path, std::string& message, std::string* text = nullptr);

}  // namespace vantrel::host
