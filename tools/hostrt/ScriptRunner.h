// What the Lua bindings need of the script that runs them: the host's ports,
// the timers, the include folders and the time budget. LuaScript is the one
// runner; the bindings know only this, so the include goes one way.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "standin/rtdb/InMemoryRtdb.h"

struct lua_State;
struct lua_Debug;

namespace vantrel::host {

struct ScriptPorts {
    std::function<int(const std::string&)> command;
    standin::InMemoryRtdb* db = nullptr;
    std::function<void(const std::string&)> print;
    std::function<void(const std::string&)> error;
    // True once the host is stopping: the call in progress is abandoned.
    std::function<bool()> stopping;
};

// The longest string a script may give set() or cmd().
constexpr std::size_t kMaxScriptValueBytes = 1u << 20;

class ScriptRunner {
public:
    virtual ~ScriptRunner() = default;

    virtual const ScriptPorts& ports() const = 0;
    virtual std::size_t timer_count() const = 0;
    // Returns the timer's id; `ref` is the function, in the registry.
    virtual int add_timer(std::chrono::milliseconds period, bool repeat, int ref) = 0;
    virtual void cancel_timer(int id) = 0;
    // The folders include() searches: the script's own, then the project's.
    virtual const std::vector<std::string>& include_folders() const = 0;
    // Raises a Lua error when the call in progress is over its time budget or
    // the host is stopping. From the first such error until the call has
    // unwound every instruction raises again, so a pcall or a coroutine in
    // the script cannot swallow it. `hook_frame` is the record of the Lua
    // frame whose line is named; without it the caller of a C function is.
    virtual void check_budget(lua_State* L, lua_Debug* hook_frame = nullptr) = 0;
    virtual bool abandoning() const = 0;
    // Gives a coroutine the budget's hook at the pace of the call in progress.
    virtual void watch_thread(lua_State* thread) = 0;
};

}  // namespace vantrel::host
