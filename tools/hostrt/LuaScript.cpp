#include "tools/hostrt/LuaScript.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <lua.hpp>

#include "tools/hostrt/LuaBindings.h"
#include "tools/hostrt/LuaPatterns.h"
#include "tools/hostrt/ScriptSearch.h"

namespace vantrel::host {

namespace {

// How often the running script is checked against its time budget: every
// so many instructions, and at every call, so that a loop of long C calls
// (a sort, a string.rep) is stopped by its first call past the budget.
constexpr int kHookInstructions = 10000;
constexpr int kHookMask = LUA_MASKCOUNT | LUA_MASKCALL;

void* limited_alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* script = static_cast<LuaScript*>(ud);
    std::size_t& used = script->memory_used();
    if (ptr == nullptr) osize = 0;  // then osize only tells the kind of object
    if (nsize == 0) {
        std::free(ptr);
        used -= osize;
        return nullptr;
    }
    if (nsize > osize && used - osize + nsize > script->limits().memory_bytes) {
        script->memory_refused() = true;
        return nullptr;
    }
    void* grown = std::realloc(ptr, nsize);
    if (grown != nullptr) used = used - osize + nsize;
    return grown;
}

// A count event raises at the running line. A call event raises only when
// Lua code makes the call (a loop of long C calls), at the caller's line: a
// call made by C (a __close the unwinding runs, a library calling back) is
// left to the next Lua instruction, which raises again anyway.
void time_budget_hook(lua_State* L, lua_Debug* where) {
    // Every state with this hook is a LuaScript's (the constructor's).
    auto& script = static_cast<LuaScript&>(script_of(L));
    if (where->event == LUA_HOOKCOUNT) {
        script.check_budget(L, where);
        return;
    }
    if (!script.must_end()) return;
    lua_Debug caller;
    if (lua_getstack(L, 1, &caller) && lua_getinfo(L, "Sl", &caller) && caller.currentline > 0)
        script.check_budget(L, &caller);
}

void pace(lua_State* L, int instructions) { lua_sethook(L, time_budget_hook, kHookMask, instructions); }

void pattern_check(lua_State* L) { script_of(L).check_budget(L); }

}  // namespace

LuaScript::LuaScript(std::string path, ScriptPorts ports, ScriptLimits limits)
    : _path(std::move(path)),
      _include_folders(host::include_folders(_path, {})),
      _ports(std::move(ports)),
      _limits(limits) {
    _lua = lua_newstate(limited_alloc, this);
    if (_lua == nullptr) return;
    *static_cast<ScriptRunner**>(lua_getextraspace(_lua)) = this;
    open_station_libraries(_lua);
    open_bounded_patterns(_lua, pattern_check);
    // After the libraries are open: their set-up is no call of the script.
    pace(_lua, kHookInstructions);
}

void LuaScript::set_script_path(const std::vector<std::string>& script_path) {
    _include_folders = host::include_folders(_path, script_path);
}

LuaScript::~LuaScript() {
    if (_lua == nullptr) return;
    // Finalizers run in lua_close: one that never returns must not hold the
    // host, so each raises at its first instruction (the engine ignores
    // errors in finalizers).
    _abandon = "the script is closing";
    pace(_lua, 1);
    lua_close(_lua);
}

bool LuaScript::must_end() const {
    return abandoning() || stopping() || Clock::now() - _call_started > _limits.call_time;
}

void LuaScript::check_budget(lua_State* L, lua_Debug* hook_frame) {
    if (_abandon.empty()) {
        if (stopping()) {
            _abandon = "call abandoned: the host is stopping";
        } else if (Clock::now() - _call_started > _limits.call_time) {
            _abandon = "script ran longer than " + std::to_string(_limits.call_time.count()) + " ms in one call";
        } else {
            // A coroutine left raising by an earlier call goes back to the
            // normal pace.
            if (hook_frame != nullptr && lua_gethookcount(L) != kHookInstructions) pace(L, kHookInstructions);
            return;
        }
        pace(_lua, 1);
        if (L != _lua) pace(L, 1);
    } else if (L != _lua && lua_gethookcount(L) != 1) {
        pace(L, 1);
    }
    // From a C function (set, a pattern) luaL_error names the script's line
    // itself (the caller's); from a hook it would name the caller of the
    // frame the hook reports, so that frame's record does.
    if (hook_frame == nullptr) luaL_error(L, "%s", _abandon.c_str());
    std::string at;
    if (lua_getinfo(L, "Sl", hook_frame) && hook_frame->currentline > 0)
        at = std::string(hook_frame->short_src) + ":" + std::to_string(hook_frame->currentline) + ": ";
    lua_pushfstring(L, "%s%s", at.c_str(), _abandon.c_str());
    lua_error(L);
}

std::string LuaScript::script_name() const {
    const std::size_t slash = _path.find_last_of('/');
    return slash == std::string::npos ? _path : _path.substr(slash + 1);
}

void LuaScript::watch_thread(lua_State* thread) { pace(thread, abandoning() ? 1 : kHookInstructions); }

bool LuaScript::load() {
    if (_lua == nullptr) {
        _ports.error(_path + ": no memory for the script engine");
        return false;
    }
    _call_started = Clock::now();
    std::string message;
    if (!load_script_file(_lua, _path, message)) {
        _ports.error(message);
        return false;
    }
    _loaded = true;
    return true;
}

bool LuaScript::start(Clock::time_point now) {
    if (!_loaded) return false;
    _now = now;
    _loaded = false;  // the main chunk runs once
    return call(0, "start");
}

bool LuaScript::call(int args, const char* what) {
    _call_started = Clock::now();
    _abandon.clear();
    _memory_refused = false;
    pace(_lua, kHookInstructions);
    if (stopping()) {
        lua_pop(_lua, 1 + args);
        return false;
    }
    _in_call = true;
    const int status = lua_pcall(_lua, args, 0, 0);
    _in_call = false;
    if (status == LUA_OK) return true;
    const char* text = lua_tostring(_lua, -1);
    std::string message = text ? text : "(error object is not a string)";
    lua_pop(_lua, 1);
    // Lua's own text names neither the script nor the cap.
    if (_memory_refused && message == "not enough memory")
        message = script_name() + ": not enough memory: over the " + std::to_string(_limits.memory_bytes >> 20) +
                  " MiB a script may use";
    _ports.error(message + " (" + what + ")");
    return false;
}

int LuaScript::add_timer(std::chrono::milliseconds period, bool repeat, int ref) {
    const int id = _next_timer++;
    Timer t;
    t.period = period;
    t.repeat = repeat;
    t.ref = ref;
    t.next = _now + period;
    _timers[id] = t;
    return id;
}

void LuaScript::cancel_timer(int id) {
    const auto it = _timers.find(id);
    if (it == _timers.end()) return;
    luaL_unref(_lua, LUA_REGISTRYINDEX, it->second.ref);
    _timers.erase(it);
}

void LuaScript::run_due(Clock::time_point now) {
    _now = now;
    // Each timer runs at most once per call: a repeating one is moved past
    // `now` before it runs, and new timers start at `now` plus their period.
    for (;;) {
        if (stopping()) return;
        auto due = _timers.end();
        for (auto it = _timers.begin(); it != _timers.end(); ++it)
            if (it->second.next <= now && (due == _timers.end() || it->second.next < due->second.next)) due = it;
        if (due == _timers.end()) return;
        const int id = due->first;
        Timer& t = due->second;
        if (t.repeat) {
            t.next += t.period;
            if (t.next <= now) t.next = now + t.period;
        }
        const bool repeat = t.repeat;
        lua_rawgeti(_lua, LUA_REGISTRYINDEX, t.ref);
        const bool ok = call(0, repeat ? "timer, stopped" : "timer");
        if (!ok || !repeat) cancel_timer(id);
    }
}

LuaScript::Clock::time_point LuaScript::next_due() const {
    Clock::time_point next = Clock::time_point::max();
    for (const auto& entry : _timers)
        if (entry.second.next < next) next = entry.second.next;
    return next;
}

}  // namespace vantrel::host
