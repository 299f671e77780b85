#include "tools/hostrt/LuaBindings.h"

#include <chrono>
#include <cmath>

#include <lua.hpp>

#include "tools/common/RegularFile.h"
#include "tools/hostrt/ScriptRunner.h"
#include "tools/hostrt/ScriptSearch.h"

namespace vantrel::host {

namespace {

constexpr std::size_t kMaxScriptBytes = 1u << 20;
constexpr std::size_t kMaxTimers = 1000;
constexpr std::size_t kMaxPrinted = 4096;
constexpr lua_Integer kLongestPeriodMs = 86400000;

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Lua errors unwind as exceptions of the engine's own; anything else the
// host's code throws becomes a script error instead of escaping the engine.
template <int (*F)(lua_State*)>
int guarded(lua_State* L) {
    std::string failure;
    try {
        return F(L);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    return luaL_error(L, "%s", failure.c_str());
}

// The longest value shown in an error message.
constexpr int kNameInMessage = 64;

// A string argument of at most the value cap, with a clear error beyond it.
std::string capped_string(lua_State* L, int arg, const char* what) {
    std::size_t size = 0;
    const char* text = luaL_checklstring(L, arg, &size);
    if (size > kMaxScriptValueBytes)
        luaL_error(L, "%s: %d bytes is more than the 1 MiB a value may have", what,
                   static_cast<int>(size > 0x7fffffff ? 0x7fffffff : size));
    return std::string(text, size);
}

// The time spent in the host's own work (the driver, the database, the
// console) belongs to the call's budget too: checked before and after.
int l_cmd(lua_State* L) {
    ScriptRunner& script = script_of(L);
    script.check_budget(L);
    const std::string text = capped_string(L, 1, "cmd");
    const int rc = script.ports().command(text);
    script.check_budget(L);
    lua_pushinteger(L, rc);
    return 1;
}

int l_get(lua_State* L) {
    script_of(L).check_budget(L);
    const std::string name = capped_string(L, 1, "get");
    standin::InMemoryRtdb& db = *script_of(L).ports().db;
    if (!db.Has(name)) {
        lua_pushnil(L);
        return 1;
    }
    const standin::Value v = db.Get(name);
    if (v.type == DT_INT) lua_pushinteger(L, v.i);
    else if (v.type == DT_DOUBLE) lua_pushnumber(L, v.d);
    else if (v.type == DT_STRING) lua_pushlstring(L, v.s.data(), v.s.size());
    else lua_pushnil(L);
    return 1;
}

int l_set(lua_State* L) {
    ScriptRunner& script = script_of(L);
    script.check_budget(L);
    const std::string name = capped_string(L, 1, "set");
    luaL_checkany(L, 2);
    standin::InMemoryRtdb& db = *script_of(L).ports().db;
    if (!db.Has(name)) return luaL_error(L, "set: no host variable %s", name.c_str());
    const DATATYPE type = db.Get(name).type;
    int rc = -1;
    if (type == DT_INT || type == DT_DOUBLE) {
        int isnum = 0;
        const lua_Number n = lua_tonumberx(L, 2, &isnum);
        if (!isnum || !std::isfinite(n)) return luaL_error(L, "set: %s needs a number", name.c_str());
        if (type == DT_DOUBLE) {
            rc = db.SetValueByName(name.c_str(), static_cast<double>(n));
        } else {
            if (n < -2147483648.0 || n >= 2147483648.0) return luaL_error(L, "set: %s out of int range", name.c_str());
            rc = db.SetValueByName(name.c_str(), static_cast<int>(n));
        }
    } else if (type == DT_STRING) {
        if (!lua_isstring(L, 2)) return luaL_error(L, "set: %s needs a string or a number", name.c_str());
        const std::string what = "set: " + name.substr(0, kNameInMessage);
        std::string value = capped_string(L, 2, what.c_str());
        rc = db.SetValueByName(name.c_str(), value);
    }
    script.check_budget(L);
    lua_pushboolean(L, rc == 0);
    return 1;
}

int add_timer(lua_State* L, bool repeat) {
    const lua_Integer ms = luaL_checkinteger(L, 1);
    luaL_argcheck(L, ms >= 1 && ms <= kLongestPeriodMs, 1, "period must be 1 ms to 24 h");
    luaL_checktype(L, 2, LUA_TFUNCTION);
    ScriptRunner& script = script_of(L);
    if (script.timer_count() >= kMaxTimers) return luaL_error(L, "more than %d timers", static_cast<int>(kMaxTimers));
    lua_pushvalue(L, 2);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushinteger(L, script.add_timer(std::chrono::milliseconds(ms), repeat, ref));
    return 1;
}

int l_every(lua_State* L) { return add_timer(L, true); }
int l_after(lua_State* L) { return add_timer(L, false); }

int l_cancel(lua_State* L) {
    const lua_Integer id = luaL_checkinteger(L, 1);
    if (id > 0 && id <= 0x7fffffff) script_of(L).cancel_timer(static_cast<int>(id));
    return 0;
}

int l_now_ms(lua_State* L) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    lua_pushinteger(L, static_cast<lua_Integer>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
    return 1;
}

int l_print(lua_State* L) {
    script_of(L).check_budget(L);
    std::string line;
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        std::size_t size = 0;
        const char* text = luaL_tolstring(L, i, &size);
        if (i > 1) line += '\t';
        line.append(text, size);
        lua_pop(L, 1);
        if (line.size() > kMaxPrinted) break;
    }
    if (line.size() > kMaxPrinted) line.resize(kMaxPrinted);
    script_of(L).ports().print(line);
    return 0;
}

// The budget's error is raised from the instruction hook, and Lua runs a
// message handler for an error from there with hooks off, where no budget
// could stop it. So the script's own handler runs for its own errors only;
// an abandoned call's error passes through as it is.
int handler_unless_abandoning(lua_State* L) {
    if (script_of(L).abandoning()) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int l_xpcall(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    luaL_checkstack(L, n + 2, "too many arguments");
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, handler_unless_abandoning, 1);
    lua_replace(L, 2);
    lua_pushvalue(L, 1);
    for (int i = 3; i <= n; ++i) lua_pushvalue(L, i);
    const int status = lua_pcall(L, n - 2, LUA_MULTRET, 2);
    const int results = lua_gettop(L) - n;
    lua_pushboolean(L, status == LUA_OK);
    lua_insert(L, n + 1);
    return results + 1;
}

// Lua runs finalizers with hooks off, so a __gc that never returns would
// hold the host beyond any budget; a station script has no use for one.
int l_setmetatable(lua_State* L) {
    if (lua_type(L, 2) == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        const bool finalizer = lua_rawget(L, 2) != LUA_TNIL;
        lua_pop(L, 1);
        if (finalizer) return luaL_error(L, "setmetatable: finalizers (__gc) are not available to station scripts");
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// Calls of Lua's libraries that run in C, where the instruction hook does
// not reach, are bounded here so that each ends in a fraction of a second.
// What a call builds is bounded by the script's memory cap; these loop
// without building much: string.rep of empty strings (rep("", 2^62) copies
// nothing 2^62 times), table.move of a huge range of absent elements, a
// sort (n log n comparisons in C) and os.date (a call of the C library's
// strftime per conversion). Everything else goes to Lua's own function. A
// station's library holds a few hundred records; these caps lie far above.
constexpr lua_Integer kMostMoved = 1 << 24;
constexpr lua_Integer kMostSorted = 1 << 16;
constexpr std::size_t kLongestDateFormat = 256;

// Lua's own function, run in this call's frame so that its argument errors
// name the function as the script called it (none of them has upvalues).
int call_own(lua_State* L) { return lua_tocfunction(L, lua_upvalueindex(1))(L); }

int l_rep(lua_State* L) {
    std::size_t length = 0, separator = 0;
    luaL_checklstring(L, 1, &length);
    luaL_checkinteger(L, 2);
    luaL_optlstring(L, 3, "", &separator);
    if (length + separator == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    return call_own(L);
}

int l_move(lua_State* L) {
    const lua_Integer first = luaL_checkinteger(L, 2);
    const lua_Integer last = luaL_checkinteger(L, 3);
    if (last >= first && (first <= 0 ? last >= first + kMostMoved : last - first >= kMostMoved))
        return luaL_error(L, "table.move: more than %d elements", static_cast<int>(kMostMoved));
    return call_own(L);
}

int l_sort(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const lua_Integer n = luaL_len(L, 1);
    if (n > kMostSorted)
        return luaL_error(L, "table.sort: %I elements is more than the %d one sort may take", n,
                          static_cast<int>(kMostSorted));
    return call_own(L);
}

int l_date(lua_State* L) {
    std::size_t length = 0;
    if (lua_type(L, 1) == LUA_TSTRING && (lua_tolstring(L, 1, &length), length > kLongestDateFormat))
        return luaL_error(L, "os.date: a format of %d bytes is more than the %d a format may have",
                          static_cast<int>(length > 0x7fffffff ? 0x7fffffff : length),
                          static_cast<int>(kLongestDateFormat));
    return call_own(L);
}

// New coroutines get the budget's hook at the pace of the call in progress,
// whatever thread creates them.
int l_create(lua_State* L) {
    call_own(L);
    script_of(L).watch_thread(lua_tothread(L, -1));
    return 1;
}

int l_wrap_coroutine(lua_State* L) {
    call_own(L);
    // The function coroutine.wrap returns holds its thread as upvalue 1.
    if (lua_getupvalue(L, -1, 1) != nullptr) {
        if (lua_isthread(L, -1)) script_of(L).watch_thread(lua_tothread(L, -1));
        lua_pop(L, 1);
    }
    return 1;
}

void wrap(lua_State* L, const char* table, const char* name, lua_CFunction f) {
    lua_getglobal(L, table);
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, f, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

int l_include(lua_State* L) {
    const std::string name = luaL_checkstring(L, 1);
    std::string path;
    std::string message;
    if (!find_include(name, script_of(L).include_folders(), path, message)) return luaL_error(L, "%s", message.c_str());
    if (!load_script_file(L, path, message)) return luaL_error(L, "%s", message.c_str());
    lua_call(L, 0, 0);
    return 0;
}

void open(lua_State* L, const char* name, lua_CFunction f) {
    luaL_requiref(L, name, f, 1);
    lua_pop(L, 1);
}

void remove_fields(lua_State* L, const char* table, std::initializer_list<const char*> names) {
    lua_getglobal(L, table);
    for (const char* n : names) {
        lua_pushnil(L);
        lua_setfield(L, -2, n);
    }
    lua_pop(L, 1);
}

}  // namespace

ScriptRunner& script_of(lua_State* L) { return **static_cast<ScriptRunner**>(lua_getextraspace(L)); }

void open_station_libraries(lua_State* L) {
    open(L, LUA_GNAME, luaopen_base);
    open(L, LUA_STRLIBNAME, luaopen_string);
    open(L, LUA_TABLIBNAME, luaopen_table);
    open(L, LUA_MATHLIBNAME, luaopen_math);
    open(L, LUA_UTF8LIBNAME, luaopen_utf8);
    open(L, LUA_COLIBNAME, luaopen_coroutine);
    open(L, LUA_OSLIBNAME, luaopen_os);
    // Files, processes, the environment and precompiled chunks stay out.
    remove_fields(L, LUA_GNAME, {"dofile", "loadfile", "load", "require"});
    remove_fields(L, LUA_OSLIBNAME, {"execute", "exit", "getenv", "remove", "rename", "tmpname", "setlocale"});
    const luaL_Reg functions[] = {
        {"cmd", guarded<l_cmd>},     {"get", guarded<l_get>},     {"set", guarded<l_set>},
        {"every", guarded<l_every>}, {"after", guarded<l_after>}, {"cancel", guarded<l_cancel>},
        {"now_ms", l_now_ms},        {"print", guarded<l_print>}, {"include", guarded<l_include>},
        {nullptr, nullptr}};
    lua_pushglobaltable(L);
    luaL_setfuncs(L, functions, 0);
    lua_pushcfunction(L, l_xpcall);
    lua_setfield(L, -2, "xpcall");
    lua_getfield(L, -1, "setmetatable");
    lua_pushcclosure(L, l_setmetatable, 1);
    lua_setfield(L, -2, "setmetatable");
    lua_pop(L, 1);
    wrap(L, LUA_STRLIBNAME, "rep", l_rep);
    wrap(L, LUA_TABLIBNAME, "move", l_move);
    wrap(L, LUA_TABLIBNAME, "sort", l_sort);
    wrap(L, LUA_OSLIBNAME, "date", l_date);
    wrap(L, LUA_COLIBNAME, "create", l_create);
    wrap(L, LUA_COLIBNAME, "wrap", l_wrap_coroutine);
}

bool load_script_file(lua_State* L, const std::string& path, std::string& message, std::string* read) {
    const std::string name = base_name(path);
    // A FIFO or a device is refused, not waited on or read without end.
    std::string own;
    std::string& text = read ? *read : own;
    std::string refusal;
    common::ReadFault fault = common::ReadFault::None;
    if (!common::read_regular_file(path, kMaxScriptBytes, text, refusal, &fault)) {
        message = name + (fault == common::ReadFault::CannotOpen ? ": cannot be opened"
                                                                 : ": not a readable file of at most 1 MiB");
        return false;
    }
    const std::string chunk = "@" + name;
    if (luaL_loadbufferx(L, text.data(), text.size(), chunk.c_str(), "t") == LUA_OK) return true;
    const char* error = lua_tostring(L, -1);
    message = error ? error : "cannot be loaded";
    lua_pop(L, 1);
    // Syntax errors name the file already; a refused binary chunk does not.
    if (message.compare(0, name.size() + 1, name + ":") != 0) message = name + ": " + message;
    return false;
}

}  // namespace vantrel::host
