// string.find, match, gmatch and gsub, matched in steps that the script's
// budget can stop. Lua's own matcher backtracks without ever returning to
// the engine, so a pattern such as ".-.-.-.-b" on a few kilobytes runs for
// hours inside one C call where no hook fires. These versions keep Lua's
// pattern language and results, and call `check` every few thousand steps;
// `check` raises a Lua error to abandon the match.
#pragma once

struct lua_State;

namespace vantrel::host {

using PatternCheck = void (*)(lua_State* L);

// Replaces the four functions in the string table (also the methods of
// strings); call after the string library is open.
void open_bounded_patterns(lua_State* L, PatternCheck check);

}  // namespace vantrel::host
