/*
 * Runs small Lua station scripts in the host's sandbox and checks what they can do, what they are
 * refused and how they are stopped. Rig writes the script to a temporary folder and records its
 * commands, prints and errors through the ports. A script is loaded, then started, which runs its
 * main chunk and registers timers; run_due then fires those that are due at the time it is given.
 * Timer times are made up by the tests, whereas the time budget and the stop tests run on the real
 * clock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <lua.hpp>

#include "tests/support/RecordingRtdb.h"
#include "tools/hostrt/LuaScript.h"

namespace {

using std::chrono::milliseconds;
using vantrel::host::LuaScript;

// A folder of script files that goes away with the test.
class ScriptFolder {
public:
    ScriptFolder() {
        // A writable array, because mkdtemp puts the generated name over the X characters in
        // place.
        char pattern[] = "/tmp/vantrel-lua-XXXXXX";
        const char* made = mkdtemp(pattern);
        _path = made ? made : "/tmp";
    }
    // The files go first, since rmdir removes only an empty folder. A file made without write()
    // would keep the folder from going away.
    ~ScriptFolder() {
        for (const std::string& f : _files) std::remove(f.c_str());
        rmdir(_path.c_str());
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string file = _path + "/" + name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. The string is written by its length, which lets NUL bytes through.
        std::ofstream(file) << text;
        _files.push_back(file);
        return file;
    }

private:
    std::string _path;
    std::vector<std::string> _files;
};

// A script with a recording command entry and an in-memory database.
struct Rig {
    // The fixed name station.lua is what the tests expect at the start of error messages. The
    // variables N, D and S cover one int, one double and one text.
    explicit Rig(const std::string& text, vantrel::host::ScriptLimits limits = {}) {
        db.AddInt("N", 7);
        db.AddDouble("D", 2.5);
        db.AddString("S", "abc");
        vantrel::host::ScriptPorts ports;
        ports.command = [this](const std::string& c) {
            commands.push_back(c);
            // The answer is the number of commands so far, so a script that prints the results of
            // two commands shows 1 and 2, which also proves their order.
            return static_cast<int>(commands.size());
        };
        ports.db = &db;
        ports.print = [this](const std::string& t) { printed.push_back(t); };
        ports.error = [this](const std::string& t) { errors.push_back(t); };
        ports.stopping = [this] { return stop.load(); };
        script = std::make_unique<LuaScript>(folder.write("station.lua", text), ports, limits);
    }
    // A false result means either that the file did not load or that its main chunk failed; tests
    // that need to tell these apart call load and start themselves.
    bool start() { return script->load() && script->start(t0); }
    // Passes a time counted from t0 and not the current one, so timers of hundreds of milliseconds
    // are tested without sleeping.
    void at(int ms) { script->run_due(t0 + milliseconds(ms)); }

    ScriptFolder folder;
    vantrel::testsupport::RecordingRtdb db;
    std::vector<std::string> commands, printed, errors;
    // Atomic because a test sets it from another thread while the script is running and asking for
    // it.
    std::atomic<bool> stop{false};
    // Declared after the folder, database and lists that its ports refer to, so it is destroyed
    // before them.
    std::unique_ptr<LuaScript> script;
    LuaScript::Clock::time_point t0 = LuaScript::Clock::now();
};

TEST(LuaScript, SeesCommandsHostVariablesAndTheClock) {
    Rig rig(R"lua(
        print(cmd("GetQueueSize(N)"), cmd("GetData(Frame,Left)"))
        print(get("N"), get("D"), get("S"), get("Nothing"))
        print(set("N", 12.9), set("D", "1e3"), set("S", 42), set("N", "12"))
        print(math.type(now_ms()), #os.date("%Y%m%d%H%M%S"), type(os.time()))
    )lua");
    ASSERT_TRUE(rig.start()) << (rig.errors.empty() ? "" : rig.errors[0]);
    EXPECT_EQ(rig.commands, (std::vector<std::string>{"GetQueueSize(N)", "GetData(Frame,Left)"}));
    ASSERT_EQ(rig.printed.size(), 4u);
    EXPECT_EQ(rig.printed[0], "1\t2");
    EXPECT_EQ(rig.printed[1], "7\t2.5\tabc\tnil");
    EXPECT_EQ(rig.printed[2], "true\ttrue\ttrue\ttrue");
    EXPECT_EQ(rig.printed[3], "integer\t14\tnumber");
    // Both 12.9 and the text "12" were written to this int variable, and the later write decides
    // the value.
    EXPECT_EQ(rig.db.Get("N").i, 12);
    EXPECT_EQ(rig.db.Get("D").d, 1000.0);
    EXPECT_EQ(rig.db.Get("S").s, "42");
}

// The 50 ms timer is cancelled before it can fire, so the first due time is 100 ms. At 300 ms the
// first timer sends "every 3", then the third one cancels it by its id 1, so 400 and 500 add
// nothing. The one-shot timer is gone after 250 ms, which leaves one timer.
TEST(LuaScript, RunsTimersWhenDueAndCancelsThem) {
    Rig rig(R"lua(
        local n = 0
        every(100, function() n = n + 1; cmd("every " .. n) end)
        after(250, function() cmd("after") end)
        local gone = every(50, function() cmd("never") end)
        cancel(gone)
        every(300, function() cmd("stop"); cancel(1) end)
    )lua");
    ASSERT_TRUE(rig.start());
    EXPECT_EQ(rig.script->next_due(), rig.t0 + milliseconds(100));
    // One millisecond early must fire nothing.
    rig.at(99);
    EXPECT_TRUE(rig.commands.empty());
    for (int ms : {100, 200, 250, 300, 400, 500}) rig.at(ms);
    EXPECT_EQ(rig.commands, (std::vector<std::string>{"every 1", "every 2", "after", "every 3", "stop"}));
    EXPECT_EQ(rig.script->timer_count(), 1u) << "only the 300 ms timer is left";
    EXPECT_TRUE(rig.errors.empty());
}

TEST(LuaScript, ReportsErrorsWithFileAndLine) {
    // loads and starts tell at which stage a script fails: a syntax error stops load, an error in
    // the main chunk stops start, and an error in a timer shows up only once time moves on.
    struct Row {
        const char* name;
        std::string text;
        bool loads;
        bool starts;
        int run_until_ms;
        std::string message;  // the start of the one error reported
    } rows[] = {
        {"syntax error", "local x = 1\nx = = 2\n", false, false, 0, "station.lua:2: unexpected symbol near '='"},
        {"error in the main chunk", "\n\nerror('no MN')\n", true, false, 0, "station.lua:3: no MN"},
        {"runtime error in a timer", "every(100, function()\n  local t = nil\n  return t.x\nend)\n", true, true, 300,
         "station.lua:3: attempt to index a nil value (local 't')"},
        {"a host variable that is not there", "after(10, function() set('Missing', 1) end)\n", true, true, 20,
         "station.lua:1: set: no host variable Missing"},
        {"a wrong argument", "every(0, print)\n", true, false, 0, "station.lua:1: bad argument #1 to 'every'"},
        {"include outside the folder", "include('../etc/x.lua')\n", true, false, 0,
         "station.lua:1: include: ../etc/x.lua is not a .lua file name"},
        {"include of a file that is not there", "include('other.lua')\n", true, false, 0,
         "station.lua:1: include: other.lua not found in"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(row.text);
        ASSERT_EQ(rig.script->load(), row.loads);
        if (row.loads) {
            EXPECT_EQ(rig.script->start(rig.t0), row.starts);
            // Time goes past the failure on purpose. The 100 ms timer would be due three times by
            // 300 ms, so one reported error proves that it was stopped after the first.
            for (int ms = 0; ms <= row.run_until_ms; ms += 10) rig.at(ms);
        }
        ASSERT_EQ(rig.errors.size(), 1u) << "reported once, and a failing timer is stopped";
        // Only the start is compared, because some messages go on with the path of the temporary
        // folder.
        EXPECT_EQ(rig.errors[0].compare(0, row.message.size(), row.message), 0) << rig.errors[0];
        EXPECT_EQ(rig.script->timer_count(), 0u);
    }
}

TEST(LuaScript, KeepsOtherTimersRunningAfterOneFails) {
    Rig rig("every(100, function() cmd('alive') end)\nafter(150, function() error('boom') end)\n");
    ASSERT_TRUE(rig.start());
    // The repeating timer fires at 100, 200, 300 and 400, which makes four commands; the failure
    // at 150 falls between the first two.
    for (int ms = 0; ms <= 400; ms += 50) rig.at(ms);
    EXPECT_EQ(rig.commands.size(), 4u);
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].rfind("station.lua:2: boom", 0), 0u) << rig.errors[0];
}

TEST(LuaScript, ReachesNoFilesNoSystemAndNoPrecompiledCode) {
    // A name that the sandbox leaves out reads as nil, so one print call checks eleven of them.
    Rig rig(
        R"lua(print(io, os.execute, os.exit, os.getenv, os.remove, load, loadfile, dofile, require, debug, package))lua");
    ASSERT_TRUE(rig.start());
    ASSERT_EQ(rig.printed.size(), 1u);
    EXPECT_EQ(rig.printed[0], "nil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil");

    ScriptFolder folder;
    // The bytes open like a precompiled Lua 5.4 chunk. The length of 6 keeps the final zero byte,
    // which the bare literal would lose.
    const std::string binary = folder.write("binary.lua", std::string("\x1bLua\x54\x00", 6) + "garbage");
    vantrel::host::ScriptPorts ports;
    std::vector<std::string> errors;
    // Only the error port is set, as the script must be refused at load, before it could use
    // another one.
    ports.error = [&](const std::string& t) { errors.push_back(t); };
    LuaScript precompiled(binary, ports);
    EXPECT_FALSE(precompiled.load());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("binary.lua"), std::string::npos) << errors[0];
}

// A FIFO would block the host before it starts and a device would be read
// without end: as the script and as an include, both are refused at once.
TEST(LuaScript, RefusesFilesThatAreNotRegular) {
    const auto make_fifo = [](ScriptFolder& folder, const std::string& name) {
        // Goes through write() first so that the folder will remove the name later; the plain file
        // is then unlinked to make way for the FIFO.
        const std::string path = folder.write(name, "");
        ::unlink(path.c_str());
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    };
    ScriptFolder folder;
    for (const std::string& path : {make_fifo(folder, "pipe.lua"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        vantrel::host::ScriptPorts ports;
        std::vector<std::string> errors;
        ports.error = [&](const std::string& t) { errors.push_back(t); };
        LuaScript script(path, ports);
        EXPECT_FALSE(script.load());
        ASSERT_EQ(errors.size(), 1u);
        // Messages name the file without its folder, so /dev/zero is reported as zero.
        const std::string name = path.substr(path.find_last_of('/') + 1);
        EXPECT_EQ(errors[0], name + ": not a readable file of at most 1 MiB");
    }

    // The FIFO may be made after the Rig, because the include is not opened until the script runs
    // in start().
    Rig rig("include('pipe.lua')\n");
    make_fifo(rig.folder, "pipe.lua");
    EXPECT_FALSE(rig.start());
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].rfind("station.lua:1: pipe.lua: not a readable file of at most 1 MiB", 0), 0u)
        << rig.errors[0];
}

TEST(LuaScript, IncludesFilesOfItsOwnFolder) {
    Rig rig("include('lib.lua')\ncmd(greeting())\n");
    // Written after the Rig was constructed but before start(), which is when include looks for
    // it.
    rig.folder.write("lib.lua", "function greeting() return 'hello' end\n");
    ASSERT_TRUE(rig.start()) << (rig.errors.empty() ? "" : rig.errors[0]);
    EXPECT_EQ(rig.commands, std::vector<std::string>{"hello"});
}

// include() looks in the script's folder, then the project's script_path,
// then the station library, and opens nothing outside them: each row is a
// name and the links in the script's folder, with what it runs or the error.
TEST(LuaScript, IncludesOnlyFromTheScriptFoldersAndTheLibrary) {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/vantrel-include-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    // The script's folder and lib are allowed places, while outside is a neighbour that no include
    // may reach, whether by its path or through a link.
    const fs::path own = root / "station", lib = root / "lib", outside = root / "outside";
    for (const fs::path& p : {own, lib / "sub", outside}) fs::create_directories(p);
    const auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p) << text; };
    // The same name in both folders, each sending its own command, shows which folder is searched
    // first.
    write(own / "both.lua", "cmd('own both')\n");
    write(lib / "both.lua", "cmd('lib both')\n");
    write(lib / "shared.lua", "cmd('lib shared')\n");
    write(lib / "sub" / "deep.lua", "cmd('lib deep')\n");
    // A refused file must neither run nor show up in the error.
    write(outside / "secret.lua", "cmd('SECRET')\n");
    // Two kinds of refusal are kept apart: a name with .., a hidden part, an absolute path or
    // another ending is refused for its form, and a link is refused for where it leads. A link
    // into script_path is therefore fine, and a dangling link is reported as leading outside, not
    // as missing.
    struct Row {
        const char* what;
        std::string name;
        std::vector<std::pair<std::string, fs::path>> links;  // in the script's folder: name -> target
        std::string runs;                                     // the command the included file sends, or empty
        std::string error;  // the start of the error after "station.lua:1: ", when it is refused
    } rows[] = {
        {"the script's own folder first", "both.lua", {}, "own both", ""},
        {"then the project's script_path", "shared.lua", {}, "lib shared", ""},
        {"a sub-folder of script_path", "sub/deep.lua", {}, "lib deep", ""},
        {"then the station library", "hj212_station.lua", {}, "", ""},
        {"a link to a file of script_path", "linked.lua", {{"linked.lua", lib / "shared.lua"}}, "lib shared", ""},
        {"a name with ..", "../outside/secret.lua", {}, "", "include: ../outside/secret.lua is not a .lua file name"},
        {"a hidden part", "sub/.x.lua", {}, "", "include: sub/.x.lua is not a .lua file name"},
        {"an absolute path", (outside / "secret.lua").string(), {}, "", "include: /"},
        {"not a .lua file", "secret.txt", {}, "", "include: secret.txt is not a .lua file name"},
        {"a link that leads outside",
         "escape.lua",
         {{"escape.lua", outside / "secret.lua"}},
         "",
         "include: escape.lua in " + own.string() + " leads outside the script folders; refused"},
        {"a linked folder that leads outside",
         "out/secret.lua",
         {{"out", outside}},
         "",
         "include: out/secret.lua in " + own.string() + " leads outside the script folders; refused"},
        {"a link to nothing",
         "dangling.lua",
         {{"dangling.lua", outside / "none.lua"}},
         "",
         "include: dangling.lua in " + own.string() + " leads outside"},
        {"a file that is nowhere", "none.lua", {}, "", "include: none.lua not found in " + own.string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Links are made for this row only and removed at its end, so a later row cannot find
        // them.
        for (const auto& link : row.links) fs::create_symlink(link.second, own / link.first);
        vantrel::testsupport::RecordingRtdb db;
        std::vector<std::string> commands, errors;
        vantrel::host::ScriptPorts ports;
        ports.command = [&](const std::string& c) {
            commands.push_back(c);
            return 0;
        };
        ports.db = &db;
        ports.error = [&](const std::string& t) { errors.push_back(t); };
        const fs::path script = own / "station.lua";
        write(script, "include('" + row.name + "')\n");
        LuaScript lua(script.string(), ports);
        // Set before load and start, since the include runs in the main chunk.
        lua.set_script_path({lib.string()});
        ASSERT_TRUE(lua.load());
        const bool started = lua.start(LuaScript::Clock::now());
        if (row.error.empty()) {
            EXPECT_TRUE(started) << (errors.empty() ? "" : errors[0]);
            // The station library row sends no command, so an empty runs means that the include
            // must succeed and leave the list empty.
            EXPECT_EQ(commands, row.runs.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.runs});
        } else {
            EXPECT_FALSE(started);
            EXPECT_TRUE(commands.empty());
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind("station.lua:1: " + row.error, 0), 0u) << errors[0];
            // A refused file must not leak its text through an error message either.
            EXPECT_EQ(errors[0].find("SECRET"), std::string::npos) << errors[0];
        }
        // Removes the link itself and leaves its target, which other rows still use.
        for (const auto& link : row.links) fs::remove(own / link.first);
    }
    fs::remove_all(root);
}

TEST(LuaScript, StopsAScriptThatRunsTooLongOrTakesTooMuchMemory) {
    // A timer that breaks a limit is stopped with one error, and the script lives on. The first
    // memory row keeps strings of over 1 MiB, so it passes the 8 MiB cap after a few rounds; the
    // second asks for 9 MiB at once.
    struct Row {
        const char* name;
        std::string text;
        std::string message;
        // The memory rows are not raced by the budget, however slow the
        // allocator (a sanitizer's).
        milliseconds budget{200};
    } rows[] = {
        {"endless loop", "after(10, function() while true do end end)\nevery(10, function() cmd('alive') end)\n",
         "station.lua:1: script ran longer than 200 ms in one call"},
        {"growing without end",
         "after(10, function() local t = {} for i = 1, 1e9 do t[i] = ('x'):rep(1 << 20) .. i end end)\n"
         "every(10, function() cmd('alive') end)\n",
         "station.lua: not enough memory: over the 8 MiB a script may use", milliseconds(10000)},
        {"one string too long",
         "after(10, function() local s = ('x'):rep(9 << 20) end)\n"
         "every(10, function() cmd('alive') end)\n",
         "station.lua: not enough memory: over the 8 MiB a script may use", milliseconds(10000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vantrel::host::ScriptLimits limits;
        limits.call_time = row.budget;
        limits.memory_bytes = 8u << 20;
        Rig rig(row.text, limits);
        ASSERT_TRUE(rig.start());
        // Both timers are due at 10 ms. The first fails and the second must still run, then run
        // again at 20 ms, which gives two "alive" commands and no second error.
        rig.at(10);
        rig.at(20);
        ASSERT_EQ(rig.errors.size(), 1u);
        EXPECT_NE(rig.errors[0].find(row.message), std::string::npos) << rig.errors[0];
        EXPECT_EQ(rig.commands, (std::vector<std::string>{"alive", "alive"})) << "the other timer goes on";
    }
}

// Ways out of the time budget: a pcall, a coroutine or an error handler
// that catches the budget's error and goes on, and pattern matches that run
// inside one C call where no instruction hook fires. Each must end in about
// the budget, main chunk and timer alike.
const char* const kRunaway[][2] = {
    {"pcall loop", "while true do pcall(function() while true do end end) end"},
    {"nested pcall", "while true do pcall(pcall, function() while true do pcall(error) end end) end"},
    {"coroutine loop", "while true do coroutine.resume(coroutine.create(function() while true do end end)) end"},
    {"looping error handler",
     "while true do xpcall(function() while true do end end, function() while true do end end) end"},
    {"find bomb", "while true do pcall(string.find, string.rep('a', 3000), '.-.-.-.-.-.-.-.-b') end"},
    {"match bomb", "local s = string.rep('a', 3000) print(s:match('(.-)(.-)(.-)(.-)(.-)(.-)b'))"},
    {"gmatch bomb", "for x in string.rep('a', 3000):gmatch('.-.-.-.-.-.-b') do end"},
    {"gsub bomb", "print(string.rep('a', 3000):gsub('.-.-.-.-.-.-.-b', ''))"},
    {"balance bomb", "print(string.rep('(', 200000):find('%b()'))"},
    {"set in a loop", "while true do pcall(set, 'S', string.rep('x', 1 << 20)) end"},
    {"empty strings repeated", "while true do local s = string.rep('', math.maxinteger) end"},
    {"empty ranges moved", "while true do pcall(table.move, {}, 1, 1 << 40, 2) end"},
    // Loops of C calls, each of which runs long between two instructions.
    {"sort loop", "local t = {} for i = 1, 65536 do t[i] = (i * 7919) % 1000003 end while true do table.sort(t) end"},
    {"rep loop", "while true do local s = string.rep('x', 4 << 20) end"},
    {"upper loop", "local s = string.rep('x', 2 << 20) while true do local u = s:upper() end"},
    {"concat loop",
     "local t = {} for i = 1, 200000 do t[i] = 'abcdefghij' end while true do local s = table.concat(t, ',') end"},
    {"os.date loop", "while true do os.date('%Y-%m-%d %H:%M:%S') end"},
    {"utf8.len loop", "local s = string.rep('\\u{4e2d}', 1 << 20) while true do utf8.len(s) end"},
    {"insert at the front", "local t = {} while true do table.insert(t, 1, #t) end"},
    // Coroutines in coroutines: each level's loop would multiply the
    // instructions before the next level's hook runs again.
    {"coroutines 2 deep",
     "local function nest(n) if n == 0 then while true do end end "
     "coroutine.resume(coroutine.create(function() nest(n - 1) end)) end while true do nest(2) end"},
    {"coroutines 5 deep",
     "local function nest(n) if n == 0 then while true do end end "
     "coroutine.resume(coroutine.create(function() nest(n - 1) end)) end while true do nest(5) end"},
    {"coroutine loops 3 deep",
     "local function nest(n) if n == 0 then while true do end end while true do "
     "coroutine.resume(coroutine.create(function() nest(n - 1) end)) end end nest(3)"},
    {"wrapped coroutine loops 3 deep",
     "local function nest(n) if n == 0 then while true do end end while true do "
     "pcall(coroutine.wrap(function() nest(n - 1) end)) end end nest(3)"},
};

#ifdef VANTREL_EMULATED
// One call of the longest rows (a sort, a concat) takes seconds under qemu
// on a loaded machine; what the test catches, a loop never stopped, takes
// for ever either way.
constexpr int kCallSlack = 6;
#else
// Multiplies the 1500 ms allowed on top of the 300 ms budget: the limit is 1800 ms here and 9300
// ms with a slack of 6.
constexpr int kCallSlack = 1;
#endif

TEST(LuaScript, ABudgetNoScriptCanEscape) {
    const auto budget = milliseconds(300);
    for (const auto& row : kRunaway) {
        // The main chunk and timers are entered by different calls, start() and run_due(), so each
        // script has to be stopped in both.
        for (const bool in_timer : {false, true}) {
            SCOPED_TRACE(std::string(row[0]) + (in_timer ? " in a timer" : " in the main chunk"));
            vantrel::host::ScriptLimits limits;
            limits.call_time = budget;
            const std::string body = row[1];
            Rig rig(in_timer ? "after(10, function() " + body + " end)\n" : body + "\n", limits);
            // Real time is measured from before start(), because in the main chunk form the whole
            // runaway happens inside it.
            const auto started = LuaScript::Clock::now();
            // In a timer the main chunk only registers the function and succeeds; in the main
            // chunk the runaway itself makes start fail.
            EXPECT_EQ(rig.start(), in_timer);
            if (in_timer) rig.at(10);
            const auto took = LuaScript::Clock::now() - started;
            EXPECT_LT(took, budget + milliseconds(1500) * kCallSlack);
            ASSERT_EQ(rig.errors.size(), 1u);
            EXPECT_NE(rig.errors[0].find("script ran longer than 300 ms in one call"), std::string::npos)
                << rig.errors[0];
            // The message must be the budget's own from its first character, so an error wrapped
            // by the script's pcall or handler would not pass.
            EXPECT_EQ(rig.errors[0].rfind("station.lua:1: script ran", 0), 0u) << rig.errors[0];
        }
    }
}

// A stop abandons the call in progress at once, whatever it is doing, and
// no further timer runs.
TEST(LuaScript, AStopAbandonsTheCallInProgress) {
    for (const auto& row : kRunaway) {
        SCOPED_TRACE(row[0]);
        // Both timers are due at 10 ms, the runaway first, so "later" would run straight after it
        // if the stop ended only the current call. The limits are the default ones, and the error
        // must name the stop and not the budget.
        Rig rig(std::string("after(10, function() ") + row[1] + " end)\nevery(10, function() cmd('later') end)\n");
        ASSERT_TRUE(rig.start());
        // run_due blocks this thread until the script is abandoned, so the stop has to come from
        // another one.
        std::thread stopper([&rig] {
            std::this_thread::sleep_for(milliseconds(100));
            rig.stop = true;
        });
        const auto started = LuaScript::Clock::now();
        rig.at(10);
        const auto took = LuaScript::Clock::now() - started;
        // Joined before the checks: an ASSERT that returns early would otherwise destroy a
        // joinable thread, which ends the process.
        stopper.join();
        EXPECT_LT(took, milliseconds(1000));
        ASSERT_EQ(rig.errors.size(), 1u);
        EXPECT_NE(rig.errors[0].find("call abandoned: the host is stopping (timer)"), std::string::npos)
            << rig.errors[0];
        // The second timer is tried once more, now with the stop already set when run_due is
        // called.
        rig.at(20);
        EXPECT_TRUE(rig.commands.empty()) << "no timer runs once the host is stopping";
    }
}

// The calls that loop in C without building much take bounded inputs, so
// that each ends in a fraction of a second, between two checks of the budget.
TEST(LuaScript, BoundsTheCallsThatRunInC) {
    Rig rig(R"lua(
        local t = {} for i = 1, (1 << 16) + 1 do t[i] = -i end
        print(pcall(function() table.sort(t) end))
        t[#t] = nil
        table.sort(t) print(t[1], t[#t])
        print(pcall(function() return os.date(string.rep('%Y', 129)) end))
        print(#os.date(string.rep('%Y', 128)))
        print(pcall(function() return ('x'):rep(1 << 30) end))
    )lua");
    ASSERT_TRUE(rig.start()) << (rig.errors.empty() ? "" : rig.errors[0]);
    ASSERT_EQ(rig.printed.size(), 5u);
    EXPECT_EQ(rig.printed[0],
              "false\tstation.lua:3: table.sort: 65537 elements is more than the 65536 one sort may take");
    // The values were -1 to -65536 in falling order, so these two ends show that the sort at the
    // limit really ran.
    EXPECT_EQ(rig.printed[1], "-65536\t-1");
    EXPECT_EQ(rig.printed[2],
              "false\tstation.lua:6: os.date: a format of 258 bytes is more than the 256 a format may have");
    EXPECT_EQ(rig.printed[3], "512");
    EXPECT_EQ(rig.printed[4], "false\tnot enough memory") << "a string over the memory cap is refused at once";
}

TEST(LuaScript, CapsTheStringsAScriptHandsTheHost) {
    // 1 << 20 is 1048576 bytes, the largest value accepted, and one byte more is refused by set
    // and by cmd alike.
    Rig rig(R"lua(
        print(set("S", string.rep("x", 1 << 20)), #get("S"))
        print(pcall(function() set("S", string.rep("x", (1 << 20) + 1)) end))
        print(pcall(function() cmd(string.rep("y", (1 << 20) + 1)) end))
        print(#get("S"))
    )lua");
    ASSERT_TRUE(rig.start()) << (rig.errors.empty() ? "" : rig.errors[0]);
    ASSERT_EQ(rig.printed.size(), 4u);
    EXPECT_EQ(rig.printed[0], "true\t1048576");
    EXPECT_EQ(rig.printed[1], "false\tstation.lua:3: set: S: 1048577 bytes is more than the 1 MiB a value may have");
    EXPECT_EQ(rig.printed[2], "false\tstation.lua:4: cmd: 1048577 bytes is more than the 1 MiB a value may have");
    EXPECT_EQ(rig.printed[3], "1048576") << "the refused value left the variable as it was";
    // The oversized command was refused before it reached the command port.
    EXPECT_TRUE(rig.commands.empty());
}

// Lua runs finalizers with hooks off, where no budget reaches: a script
// cannot make one, and a message handler of its own does not run for the
// budget's error (it would run with hooks off too).
TEST(LuaScript, OffersNoCodeThatRunsBeyondTheBudget) {
    // The refusals must not take away ordinary use: a plain metatable is still set and returned,
    // xpcall still passes extra arguments, and a script's own handler still runs for the script's
    // own error.
    Rig rig(R"lua(
        print(pcall(function() setmetatable({}, {__gc = function() while true do end end}) end))
        local mt = {}
        print(getmetatable(setmetatable({}, mt)) == mt)
        print(xpcall(function(a, b) return a + b, "two" end, print, 1, 2))
        print(xpcall(function() error("own") end, function(m) return "handled: " .. m end))
    )lua");
    ASSERT_TRUE(rig.start()) << (rig.errors.empty() ? "" : rig.errors[0]);
    ASSERT_EQ(rig.printed.size(), 4u);
    EXPECT_EQ(rig.printed[0],
              "false\tstation.lua:2: setmetatable: finalizers (__gc) are not available to station scripts");
    EXPECT_EQ(rig.printed[1], "true");
    EXPECT_EQ(rig.printed[2], "true\t3\ttwo");
    EXPECT_EQ(rig.printed[3], "false\thandled: station.lua:6: own");
}

// The bounded pattern functions give what Lua's own give: each expression
// runs in the station sandbox and in a plain Lua state, and both print the
// same (results and error messages).
TEST(LuaScript, PatternFunctionsAnswerAsLuasOwn) {
    // The list mixes plain matches, captures, anchors, replacements by text, table and function,
    // and malformed patterns wrapped in pcall. Sorting, table.move, dates and coroutines are in it
    // as well, since the sandbox must answer like plain Lua there too.
    const char* const expressions[] = {
        "('hello world'):find('o w')",
        "('hello world'):find('o', 6)",
        "('hello world'):find('l', -3)",
        "('hello'):find('')",
        "('hello'):find('', 10)",
        "('a.b'):find('.', 1, true)",
        "('a+b'):find('+', 1, true)",
        "('key=val;x=1'):match('(%w+)=(%w+)')",
        "('  trim  '):match('^%s*(.-)%s*$')",
        "('abc'):match('()b()')",
        "('THE (quick) fox'):find('%((%a+)%)')",
        "('x = \"a\" .. \"b\"'):match('(\"[^\"]*\")')",
        "('f(a(b)c)d'):match('%b()')",
        "('THE quick'):gsub('%f[%a]%a+', 'W')",
        "('hello hello'):match('(h%a+) %1')",
        "('abc'):gsub('', '-')",
        "('abc'):gsub('%w', '%0%0')",
        "('abc'):gsub('(%w)', '[%1]', 2)",
        "('hello world'):gsub('o', {o = '0'})",
        "('hello'):gsub('l+', function(x) return '<' .. x .. '>' end)",
        "('a,b,,c'):gsub(',', ';')",
        "('abc'):gsub('b', false)",
        "('x1y22z333'):gsub('%d+', function(d) return #d end)",
        "('^abc'):find('^^a')",
        "('abc$'):find('c$')",
        "('abc'):find('b$')",
        "('[x]'):find('[]x[]')",
        "('a-z'):find('[%-]')",
        "('Az09_'):gsub('[^%l]', '.')",
        "('CP=&&a=1&&'):match('CP=&&(.*)&&')",
        "(function() local t = {} for k, v in ('a=1;b=2;c='):gmatch('(%w+)=(%w*)') do t[#t+1] = k .. ':' .. v end "
        "return table.concat(t, ',') end)()",
        "(function() local t = {} for w in ('one two  three'):gmatch('%a+') do t[#t+1] = w end "
        "return table.concat(t, '|') end)()",
        "(function() local n = 0 for p in ('abc'):gmatch('()') do n = n + p end return n end)()",
        "pcall(string.find, 'abc', '[a')",
        "pcall(string.find, 'abc', '%')",
        "pcall(string.match, 'abc', '(()')",
        "pcall(string.match, 'abc', '%1')",
        "pcall(string.gsub, 'abc', 'a', '%2')",
        "pcall(string.gsub, 'abc', 'a', '%x')",
        "pcall(string.find, 'abc', '%f')",
        "pcall(string.find, 'abc', '%b')",
        "pcall(string.gsub, 'abc', 'a', {a = {}})",
        "pcall(string.match, string.rep('a', 300), string.rep('a?', 300) .. string.rep('a', 300))",
        "string.rep('', 5), string.rep('ab', 3, ','), string.rep('x', 0), string.rep('', 3, '')",
        "table.concat(table.move({1, 2, 3}, 1, 3, 2), ',')",
        "table.concat(table.move({1, 2, 3}, 2, 3, 1, {9}), ',')",
        "#table.move({}, 5, 1, 1)",
        "pcall(string.find, 'x', string.rep('(', 40) .. 'x' .. string.rep(')', 40))",
        "(function() local t = {3, 1, 2, 5, 4} table.sort(t) return table.concat(t, ',') end)()",
        "(function() local t = {3, 1, 2} table.sort(t, function(a, b) return a > b end) return table.concat(t) end)()",
        "pcall(table.sort, {1, 'x'})",
        "pcall(table.sort, 5)",
        "os.date('!%Y-%m-%d %H:%M:%S', 86400), os.date('!*t', 0).year, pcall(os.date, '%Ez')",
        "coroutine.resume(coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * 2 end), 1, 2)",
        "(function() local f = coroutine.wrap(function(a) local b = coroutine.yield(a) return b end) "
        "return f(1), f(2) end)()",
        "pcall(coroutine.wrap, 5)",
        "pcall(table.move, {}, 1, 2, 3, 5), pcall(string.rep, 5)",
    };
    const auto run = [](lua_State* L, const std::string& expression) {
        // table.pack keeps the number of results in r.n, so nil results in the middle or at the
        // end still count; tostring is needed because table.concat takes no nil or boolean.
        const std::string chunk = "local r = table.pack(" + expression +
                                  ") for i = 1, r.n do r[i] = tostring(r[i]) end return table.concat(r, '|', 1, r.n)";
        // The = before the chunk name makes Lua use the name as it stands, so messages begin with
        // expression: and can be rewritten below.
        if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=expression", "t") != LUA_OK ||
            lua_pcall(L, 0, 1, 0) != LUA_OK)
            return std::string("error: ") + lua_tostring(L, -1);
        // Copied before the pop, as Lua may free the string once it is off the stack.
        std::string out = lua_tostring(L, -1);
        lua_pop(L, 1);
        return out;
    };
    lua_State* plain = luaL_newstate();
    ASSERT_NE(plain, nullptr);
    luaL_openlibs(plain);
    // One program holds the whole list, with one print for each expression. The pcall around each
    // turns an error into text, so a failing expression cannot end the chunk and shift the later
    // results.
    std::string program = "local results = {}\n";
    for (const char* e : expressions)
        program += "do local r = table.pack(pcall(function() return " + std::string(e) +
                   " end)) for i = 1, r.n do r[i] = tostring(r[i]) end print(table.concat(r, '|', 1, r.n)) end\n";
    Rig rig(program);
    ASSERT_TRUE(rig.start()) << (rig.errors.empty() ? "" : rig.errors[0]);
    // The results are matched by position below, so the counts have to agree first.
    ASSERT_EQ(rig.printed.size(), std::size(expressions));
    for (std::size_t i = 0; i < std::size(expressions); ++i) {
        SCOPED_TRACE(expressions[i]);
        // Wrapped in the same pcall as in the sandbox, so both sides begin with the same true or
        // false.
        std::string expected = run(plain, std::string("pcall(function() return ") + expressions[i] + " end)");
        // Error positions name the chunk: the sandbox's is station.lua.
        for (std::size_t at; (at = expected.find("expression:")) != std::string::npos;)
            expected.replace(at, 11, "station.lua:");
        std::string got = rig.printed[i];
        const std::size_t line = got.find("station.lua:");
        if (line != std::string::npos) {
            // Only the error text matters, not the line of the generated program.
            const std::size_t colon = got.find(':', line + 12);
            // Cuts the number out of the position: 12 is the length of "station.lua:", and the
            // next colon ends the number, so "station.lua:7: text" becomes "station.lua: text".
            // The expected side gets the same treatment.
            got.replace(line, colon - line, "station.lua");
            const std::size_t eline = expected.find("station.lua:");
            if (eline != std::string::npos)
                expected.replace(eline, expected.find(':', eline + 12) - eline, "station.lua");
        }
        EXPECT_EQ(got, expected);
    }
    lua_close(plain);
}

}  // namespace
