#include "tools/host/LuaScript.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <lua.hpp>

#include "tools/host/LuaBindings.h"
#include "tools/host/LuaPatterns.h"
#include "tools/host/ScriptSearch.h"

namespace hostrt {

namespace {

// How often the running script is checked against its time budget.
constexpr int kHookInstructions = 10000;

void* limited_alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto* script = static_cast<LuaScript*>(ud);
    std::size_t& used = script->MemoryUsed();
    if (ptr == nullptr) osize = 0;  // then osize only tells the kind of object
    if (nsize == 0) {
        std::free(ptr);
        used -= osize;
        return nullptr;
    }
    if (nsize > osize && used - osize + nsize > script->Limits().memoryBytes) return nullptr;
    void* grown = std::realloc(ptr, nsize);
    if (grown != nullptr) used = used - osize + nsize;
    return grown;
}

void time_budget_hook(lua_State* L, lua_Debug* where) { ScriptOf(L).CheckBudget(L, where); }

void pattern_check(lua_State* L) { ScriptOf(L).CheckBudget(L); }

}  // namespace

LuaScript::LuaScript(std::string path, ScriptPorts ports, ScriptLimits limits)
    : m_path(std::move(path)),
      m_includeFolders(hostrt::IncludeFolders(m_path, {})),
      m_ports(std::move(ports)),
      m_limits(limits) {
    m_lua = lua_newstate(limited_alloc, this);
    if (m_lua == nullptr) return;
    *static_cast<LuaScript**>(lua_getextraspace(m_lua)) = this;
    lua_sethook(m_lua, time_budget_hook, LUA_MASKCOUNT, kHookInstructions);
    OpenStationLibraries(m_lua);
    OpenBoundedPatterns(m_lua, pattern_check);
}

void LuaScript::SetScriptPath(const std::vector<std::string>& scriptPath) {
    m_includeFolders = hostrt::IncludeFolders(m_path, scriptPath);
}

LuaScript::~LuaScript() {
    if (m_lua == nullptr) return;
    // Finalizers run in lua_close: one that never returns must not hold the
    // host, so each raises at its first instruction (the engine ignores
    // errors in finalizers).
    m_abandon = "the script is closing";
    lua_sethook(m_lua, time_budget_hook, LUA_MASKCOUNT, 1);
    lua_close(m_lua);
}

void LuaScript::CheckBudget(lua_State* L, lua_Debug* hookFrame) {
    if (m_abandon.empty()) {
        if (stopping()) {
            m_abandon = "call abandoned: the host is stopping";
        } else if (Clock::now() - m_callStarted > m_limits.callTime) {
            m_abandon = "script ran longer than " + std::to_string(m_limits.callTime.count()) + " ms in one call";
        } else {
            // A coroutine left raising by an earlier call goes back to the
            // normal pace.
            if (hookFrame != nullptr && lua_gethookcount(L) != kHookInstructions)
                lua_sethook(L, time_budget_hook, LUA_MASKCOUNT, kHookInstructions);
            return;
        }
        lua_sethook(m_lua, time_budget_hook, LUA_MASKCOUNT, 1);
        if (L != m_lua) lua_sethook(L, time_budget_hook, LUA_MASKCOUNT, 1);
    } else if (L != m_lua && lua_gethookcount(L) != 1) {
        lua_sethook(L, time_budget_hook, LUA_MASKCOUNT, 1);
    }
    // From a C function (set, a pattern) luaL_error names the script's line
    // itself; from a hook it does not see it, so the hook's record does.
    std::string at;
    if (hookFrame != nullptr && lua_getinfo(L, "Sl", hookFrame) && hookFrame->currentline > 0)
        at = std::string(hookFrame->short_src) + ":" + std::to_string(hookFrame->currentline) + ": ";
    luaL_error(L, "%s%s", at.c_str(), m_abandon.c_str());
}

bool LuaScript::Load() {
    if (m_lua == nullptr) {
        m_ports.error(m_path + ": no memory for the script engine");
        return false;
    }
    m_callStarted = Clock::now();
    std::string message;
    if (!LoadScriptFile(m_lua, m_path, message)) {
        m_ports.error(message);
        return false;
    }
    m_loaded = true;
    return true;
}

bool LuaScript::Start(Clock::time_point now) {
    if (!m_loaded) return false;
    m_now = now;
    m_loaded = false;  // the main chunk runs once
    return call(0, "start");
}

bool LuaScript::call(int args, const char* what) {
    m_callStarted = Clock::now();
    m_abandon.clear();
    lua_sethook(m_lua, time_budget_hook, LUA_MASKCOUNT, kHookInstructions);
    if (stopping()) {
        lua_pop(m_lua, 1 + args);
        return false;
    }
    if (lua_pcall(m_lua, args, 0, 0) == LUA_OK) return true;
    const char* text = lua_tostring(m_lua, -1);
    const std::string message = text ? text : "(error object is not a string)";
    lua_pop(m_lua, 1);
    m_ports.error(message + " (" + what + ")");
    return false;
}

int LuaScript::AddTimer(std::chrono::milliseconds period, bool repeat, int ref) {
    const int id = m_nextTimer++;
    Timer t;
    t.period = period;
    t.repeat = repeat;
    t.ref = ref;
    t.next = m_now + period;
    m_timers[id] = t;
    return id;
}

void LuaScript::CancelTimer(int id) {
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    luaL_unref(m_lua, LUA_REGISTRYINDEX, it->second.ref);
    m_timers.erase(it);
}

void LuaScript::RunDue(Clock::time_point now) {
    m_now = now;
    // Each timer runs at most once per call: a repeating one is moved past
    // `now` before it runs, and new timers start at `now` plus their period.
    for (;;) {
        if (stopping()) return;
        auto due = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.next <= now && (due == m_timers.end() || it->second.next < due->second.next)) due = it;
        if (due == m_timers.end()) return;
        const int id = due->first;
        Timer& t = due->second;
        if (t.repeat) {
            t.next += t.period;
            if (t.next <= now) t.next = now + t.period;
        }
        const bool repeat = t.repeat;
        lua_rawgeti(m_lua, LUA_REGISTRYINDEX, t.ref);
        const bool ok = call(0, repeat ? "timer, stopped" : "timer");
        if (!ok || !repeat) CancelTimer(id);
    }
}

LuaScript::Clock::time_point LuaScript::NextDue() const {
    Clock::time_point next = Clock::time_point::max();
    for (const auto& entry : m_timers)
        if (entry.second.next < next) next = entry.second.next;
    return next;
}

}  // namespace hostrt
