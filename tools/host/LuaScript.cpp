#include "tools/host/LuaScript.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <lua.hpp>

#include "tools/host/LuaBindings.h"
#include "tools/host/LuaPatterns.h"
#include "tools/host/ScriptSearch.h"

namespace vantrel::host {

namespace {

// How often the running script is checked against its time budget.
constexpr int kHookInstructions = 10000;

void* limited_alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* script = static_cast<LuaScript*>(ud);
    std::size_t& used = script->memory_used();
    if (ptr == nullptr) osize = 0;  // then osize only tells the kind of object
    if (nsize == 0) {
        std::free(ptr);
        used -= osize;
        return nullptr;
    }
    if (nsize > osize && used - osize + nsize > script->limits().memory_bytes) return nullptr;
    void* grown = std::realloc(ptr, nsize);
    if (grown != nullptr) used = used - osize + nsize;
    return grown;
}

void time_budget_hook(lua_State* L, lua_Debug* where) { script_of(L).check_budget(L, where); }

void pattern_check(lua_State* L) { script_of(L).check_budget(L); }

}  // namespace

LuaScript::LuaScript(std::string path, ScriptPorts ports, ScriptLimits limits)
    : _path(std::move(path)),
      _include_folders(host::include_folders(_path, {})),
      _ports(std::move(ports)),
      _limits(limits) {
    _lua = lua_newstate(limited_alloc, this);
    if (_lua == nullptr) return;
    *static_cast<LuaScript**>(lua_getextraspace(_lua)) = this;
    lua_sethook(_lua, time_budget_hook, LUA_MASKCOUNT, kHookInstructions);
    open_station_libraries(_lua);
    open_bounded_patterns(_lua, pattern_check);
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
    lua_sethook(_lua, time_budget_hook, LUA_MASKCOUNT, 1);
    lua_close(_lua);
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
            if (hook_frame != nullptr && lua_gethookcount(L) != kHookInstructions)
                lua_sethook(L, time_budget_hook, LUA_MASKCOUNT, kHookInstructions);
            return;
        }
        lua_sethook(_lua, time_budget_hook, LUA_MASKCOUNT, 1);
        if (L != _lua) lua_sethook(L, time_budget_hook, LUA_MASKCOUNT, 1);
    } else if (L != _lua && lua_gethookcount(L) != 1) {
        lua_sethook(L, time_budget_hook, LUA_MASKCOUNT, 1);
    }
    // From a C function (set, a pattern) luaL_error names the script's line
    // itself; from a hook it does not see it, so the hook's record does.
    std::string at;
    if (hook_frame != nullptr && lua_getinfo(L, "Sl", hook_frame) && hook_frame->currentline > 0)
        at = std::string(hook_frame->short_src) + ":" + std::to_string(hook_frame->currentline) + ": ";
    luaL_error(L, "%s%s", at.c_str(), _abandon.c_str());
}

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
    lua_sethook(_lua, time_budget_hook, LUA_MASKCOUNT, kHookInstructions);
    if (stopping()) {
        lua_pop(_lua, 1 + args);
        return false;
    }
    if (lua_pcall(_lua, args, 0, 0) == LUA_OK) return true;
    const char* text = lua_tostring(_lua, -1);
    const std::string message = text ? text : "(error object is not a string)";
    lua_pop(_lua, 1);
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
