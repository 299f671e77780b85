// A station script in Lua 5.4, run on the host thread. The script sees what
// a panel script sees and nothing else:
//   cmd(text)            a device command through DevIOCtrl; its result code
//   get(name)            a host variable (number or string; nil if none)
//   set(name, value)     writes a host variable, converted to its type; true if written
//   every(ms, fn) / after(ms, fn) -> id, cancel(id)    timers
//   now_ms()             wall-clock milliseconds since the epoch
//   os.time/os.date/os.clock/os.difftime              the clock
//   print(...)           a line on the host's console
//   include(name)        runs another .lua file: of the script's folder, the
//                        project's script_path or the station library
// There is no io, os.execute, package, debug, load or dofile: a script
// cannot reach files or the system. Memory and the time one call may run
// are bounded, so a faulty script cannot take the host down.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/hostrt/ScriptRunner.h"

namespace vantrel::host {

struct ScriptLimits {
    std::size_t memory_bytes = 64u << 20;
    std::chrono::milliseconds call_time{5000};
};

class LuaScript final : public ScriptRunner {
public:
    using Clock = std::chrono::steady_clock;

    LuaScript(std::string path, ScriptPorts ports, ScriptLimits limits = {});
    ~LuaScript() override;
    LuaScript(const LuaScript&) = delete;
    LuaScript& operator=(const LuaScript&) = delete;

    // Compiles the file; false (reported as "file:line: message") after a
    // syntax error or when the file cannot be read.
    bool load();
    // Runs the main chunk, which sets up the timers; false (reported) when
    // it raises an error.
    bool start(Clock::time_point now);
    // Runs each timer due at `now`, earliest first. A timer whose function
    // raises an error is reported and cancelled; the others keep running.
    void run_due(Clock::time_point now);
    Clock::time_point next_due() const;
    std::size_t timer_count() const override { return _timers.size(); }

    // For the Lua bindings (ScriptRunner), not for callers.
    struct Timer {
        Clock::duration period{};
        bool repeat = false;
        int ref = 0;  // the function, in the registry
        Clock::time_point next;
    };
    int add_timer(std::chrono::milliseconds period, bool repeat, int ref) override;
    void cancel_timer(int id) override;
    const ScriptPorts& ports() const override { return _ports; }
    // The folders include() searches: the script's own, then these.
    void set_script_path(const std::vector<std::string>& script_path);
    const std::vector<std::string>& include_folders() const override { return _include_folders; }
    std::size_t& memory_used() { return _memory_used; }
    // Set by the allocator when it refuses an allocation over the cap.
    bool& memory_refused() { return _memory_refused; }
    const ScriptLimits& limits() const { return _limits; }
    Clock::time_point call_started() const { return _call_started; }
    void check_budget(lua_State* L, lua_Debug* hook_frame = nullptr) override;
    bool abandoning() const override { return !_abandon.empty(); }
    // True when check_budget would raise: over the budget, stopping or
    // abandoning.
    bool must_end() const;
    void watch_thread(lua_State* thread) override;
    // The script's file name, as its errors name it.
    std::string script_name() const;
    // True while the host thread is inside a call of the script (for the
    // stop that cannot wait for it).
    bool in_call() const { return _in_call.load(std::memory_order_relaxed); }

private:
    bool call(int args, const char* what);
    bool stopping() const { return _ports.stopping && _ports.stopping(); }

    const std::string _path;
    std::vector<std::string> _include_folders;
    ScriptPorts _ports;
    ScriptLimits _limits;
    std::size_t _memory_used = 0;
    bool _memory_refused = false;
    std::atomic<bool> _in_call{false};
    lua_State* _lua = nullptr;
    bool _loaded = false;
    std::map<int, Timer> _timers;
    int _next_timer = 1;
    Clock::time_point _now;
    Clock::time_point _call_started;
    std::string _abandon;  // why the call in progress is being abandoned
};

}  // namespace vantrel::host
