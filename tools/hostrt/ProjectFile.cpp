/*
 * Turns the JSON text of a station project into a Project and throws ProjectError at the first
 * field that does not fit. load_project reads the file and passes its text and folder to
 * parse_project, which takes the root's keys in turn and hands the larger sections to parse_
 * functions; these use small typed readers that check kind and range before converting. The path
 * of the current field is built on the way down so that the message can name it. An absent
 * optional key leaves the default, while an absent required key reaches its reader as JSON null
 * and is refused there.
 */
#include "tools/hostrt/ProjectFile.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "tools/common/RegularFile.h"

namespace vantrel::host {

namespace {

using nlohmann::json;

constexpr std::size_t kMaxFileBytes = 4u << 20;
constexpr std::size_t kMaxScriptFolders = 16;
// Inclusive, so channels run from 0 to 4095. It also bounds the duplicate scan in parse_project,
// which can hold at most 4096 different numbers.
constexpr int kMaxChannel = 4095;
// Simulated values move by step within min..max and are rounded to three
// decimals (value * 1000): beyond this the arithmetic would overflow to
// infinity, and a walk's random step needs 2 * step to be finite.
constexpr double kMaxSimulated = 1e15;

// Being noreturn lets type_of end in a call to it without a return value.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw ProjectError(where + ": " + what); }

// Returns nullptr only for an absent key. A key written as null gives a valid pointer, so "port":
// null fails in integer_in and does not fall back to the default. The pointer refers into obj and
// must not outlive it.
const json* member(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

constexpr long long kMaxTimeParameter = 3600;

void require_object(const json& j, const std::string& where) {
    if (!j.is_object()) fail(where, "must be an object");
}

// Both bounds are inclusive, and hi must not be negative because it is cast to unsigned below. A
// number written as 5.0 is stored as floating point and refused.
long long integer_in(const json& j, const std::string& where, long long lo, long long hi) {
    if (!j.is_number_integer()) fail(where, "must be an integer");
    long long v;
    if (j.is_number_unsigned()) {
        const auto u = j.get<unsigned long long>();
        // Compared while still unsigned: 18446744073709551615 would become -1 if converted first,
        // and so pass the range that int32_of asks for.
        if (u > static_cast<unsigned long long>(hi))
            fail(where, "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
        v = static_cast<long long>(u);
    } else {
        v = j.get<long long>();
    }
    // The unsigned branch has checked only hi so far; a port of 0 is caught here by lo = 1.
    if (v < lo || v > hi) fail(where, "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    return v;
}

std::int32_t int32_of(const json& j, const std::string& where) {
    return static_cast<std::int32_t>(
        integer_in(j, where, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Integers are accepted too, so a double variable may have the value 5, while an int variable may
// not have 5.0.
double number_of(const json& j, const std::string& where) {
    if (!j.is_number()) fail(where, "must be a number");
    const double d = j.get<double>();
    if (!std::isfinite(d)) fail(where, "must be finite");
    return d;
}

std::string string_of(const json& j, const std::string& where) {
    if (!j.is_string()) fail(where, "must be a string");
    return j.get<std::string>();
}

bool bool_of(const json& j, const std::string& where) {
    if (!j.is_boolean()) fail(where, "must be true or false");
    return j.get<bool>();
}

DATATYPE type_of(const json& j, const std::string& where) {
    const std::string t = string_of(j, where);
    if (t == "int") return DT_INT;
    if (t == "double") return DT_DOUBLE;
    if (t == "string") return DT_STRING;
    fail(where, "must be \"int\", \"double\" or \"string\"");
}

// The seven row properties: their own names and the ASCII aliases.
const char* const kPropertyNames[7] = {"组号",         "系统编码ST",         "污染物因子", "污染物因子名称",
                                       "通道数据类型", "污染物因子数据类型", "读写类型"};
// Runs parallel to kPropertyNames: the shared index is also the slot in ConfigRow's texts and ints
// and the argument of is_text_property, so an entry cannot be moved in one table alone.
const char* const kPropertyAliases[7] = {"group", "st", "factor", "factor_name", "channel_type", "factor_type", "rw"};

// Goes through the keys that are present, not the seven known ones, so that a misspelt property is
// an error; a property left out keeps ConfigRow's default. When a row gives both a name and its
// alias, keys come in sorted order, so the Chinese name is applied last and holds.
ConfigRow parse_row(const json& j, const std::string& where) {
    require_object(j, where);
    ConfigRow row;
    for (auto it = j.begin(); it != j.end(); ++it) {
        int index = -1;
        for (int p = 0; p < 7; ++p)
            if (it.key() == kPropertyNames[p] || it.key() == kPropertyAliases[p]) index = p;
        const std::string field = where + "." + it.key();
        if (index < 0) fail(field, "is not a row property");
        if (is_text_property(index)) row.texts[index] = string_of(*it, field);
        else row.ints[index] = int32_of(*it, field);
    }
    return row;
}

// The upper limit of version, 65535, is the largest uint16_t, so the narrowing cast keeps the
// value.
StoredConfig parse_config(const json& j) {
    require_object(j, "config");
    StoredConfig config;
    if (const json* v = member(j, "version"))
        config.version = static_cast<std::uint16_t>(integer_in(*v, "config.version", 20000, 65535));
    // The time parameter is pushed even when absent, as 5, and before the others, because position
    // gives each parameter its meaning. With time_parameter 10 and parameters [7, 8], the values
    // are pushed as 10, 7, 8.
    const json* time = member(j, "time_parameter");
    // Seconds the link waits for the peer: a negative or huge one is no
    // setting a panel project would carry.
    config.parameters.push_back(
        time ? static_cast<std::int32_t>(integer_in(*time, "config.time_parameter", 0, kMaxTimeParameter)) : 5);
    if (const json* more = member(j, "parameters")) {
        if (!more->is_array()) fail("config.parameters", "must be an array");
        // The driver keeps seven parameters; more would only be skipped.
        if (more->size() > 6) fail("config.parameters", "at most 6 after the time parameter");
        for (std::size_t i = 0; i < more->size(); ++i)
            config.parameters.push_back(int32_of((*more)[i], "config.parameters[" + std::to_string(i) + "]"));
    }
    if (const json* rows = member(j, "rows")) {
        if (!rows->is_array()) fail("config.rows", "must be an array");
        for (std::size_t i = 0; i < rows->size(); ++i)
            config.rows.push_back(parse_row((*rows)[i], "config.rows[" + std::to_string(i) + "]"));
    }
    return config;
}

// `type` is that of the variable being simulated and decides which kinds are allowed, so
// parse_variable has to read the type first.
Simulation parse_simulation(const json& j, DATATYPE type, const std::string& where) {
    require_object(j, where);
    Simulation s;
    // The contains test is needed because operator[] on a const json must not be given a missing
    // key. The null put in its place makes string_of report the field.
    const std::string kind = string_of(j.contains("kind") ? j["kind"] : json(), where + ".kind");
    if (kind == "ramp") s.kind = Simulation::Ramp;
    else if (kind == "walk") s.kind = Simulation::Walk;
    else if (kind == "clock") s.kind = Simulation::Clock;
    else fail(where + ".kind", "must be \"ramp\", \"walk\" or \"clock\"");
    if (s.kind == Simulation::Clock) {
        if (type != DT_STRING) fail(where, "a clock needs a string variable");
        if (const json* f = member(j, "format")) s.format = string_of(*f, where + ".format");
        // Checked after the optional override, so it covers an explicit empty text as well as the
        // default. The size counts bytes, not characters of UTF-8.
        if (s.format.empty() || s.format.size() > 64) fail(where + ".format", "must have 1 to 64 characters");
        if (const json* m = member(j, "millis")) s.millis = bool_of(*m, where + ".millis");
        return s;
    }
    if (type == DT_STRING) fail(where, "ramp and walk need an int or double variable");
    const auto bounded = [&](const json& v, const std::string& field) {
        const double d = number_of(v, field);
        if (std::fabs(d) > kMaxSimulated) fail(field, "must be between -1e15 and 1e15");
        return d;
    };
    if (const json* v = member(j, "step")) s.step = bounded(*v, where + ".step");
    if (const json* v = member(j, "min")) s.min = bounded(*v, where + ".min");
    if (const json* v = member(j, "max")) s.max = bounded(*v, where + ".max");
    // Runs on the final values, defaults included: "min": 150 alone fails against the default max
    // of 100. Equal bounds are refused too.
    if (!(s.min < s.max)) fail(where, "min must be below max");
    // The general limit of 1e15 is far wider than an int, so a max of 3e9 passes for a double
    // variable and stops here for an int one.
    if (type == DT_INT && (s.min < -2147483648.0 || s.max > 2147483647.0)) fail(where, "range exceeds int");
    return s;
}

Variable parse_variable(const json& j, const std::string& where) {
    require_object(j, where);
    Variable v;
    v.name = string_of(j.contains("name") ? j["name"] : json(), where + ".name");
    if (v.name.empty()) fail(where + ".name", "must not be empty");
    if (v.name.find('\0') != std::string::npos) fail(where + ".name", "must not contain NUL");
    v.type = type_of(j.contains("type") ? j["type"] : json(), where + ".type");
    // Only the field that matches the type is filled; without a value the variable starts at 0,
    // 0.0 or an empty text.
    if (const json* value = member(j, "value")) {
        const std::string field = where + ".value";
        if (v.type == DT_INT) v.int_value = int32_of(*value, field);
        else if (v.type == DT_DOUBLE) v.double_value = number_of(*value, field);
        else v.text_value = string_of(*value, field);
    }
    if (const json* sim = member(j, "simulate")) v.simulate = parse_simulation(*sim, v.type, where + ".simulate");
    if (const json* secret = member(j, "secret")) v.secret = bool_of(*secret, where + ".secret");
    return v;
}

Channel parse_channel(const json& j, const std::string& where) {
    require_object(j, where);
    Channel c;
    c.channel =
        static_cast<int>(integer_in(j.contains("channel") ? j["channel"] : json(), where + ".channel", 0, kMaxChannel));
    c.type = type_of(j.contains("type") ? j["type"] : json(), where + ".type");
    if (const json* code = member(j, "collect")) c.collect = int32_of(*code, where + ".collect");
    return c;
}

// An empty array is accepted and gives no commands, but a timer without "commands" passes null and
// fails here. The texts themselves are not examined.
std::vector<std::string> parse_commands(const json& j, const std::string& where) {
    if (!j.is_array()) fail(where, "must be an array of command texts");
    std::vector<std::string> out;
    for (std::size_t i = 0; i < j.size(); ++i) out.push_back(string_of(j[i], where + "[" + std::to_string(i) + "]"));
    return out;
}

void parse_script(const json& j, Project& p) {
    require_object(j, "script");
    if (const json* s = member(j, "startup")) p.startup = parse_commands(*s, "script.startup");
    if (const json* timers = member(j, "timers")) {
        if (!timers->is_array()) fail("script.timers", "must be an array");
        for (std::size_t i = 0; i < timers->size(); ++i) {
            const std::string where = "script.timers[" + std::to_string(i) + "]";
            const json& t = (*timers)[i];
            require_object(t, where);
            Timer timer;
            // The upper limit is one day in milliseconds (24 * 3600 * 1000), which still fits an
            // int.
            timer.every_ms = static_cast<int>(
                integer_in(t.contains("every_ms") ? t["every_ms"] : json(), where + ".every_ms", 10, 86400000));
            if (const json* a = member(t, "at_start")) timer.at_start = bool_of(*a, where + ".at_start");
            timer.commands = parse_commands(t.contains("commands") ? t["commands"] : json(), where + ".commands");
            p.timers.push_back(std::move(timer));
        }
    }
}

}  // namespace

Project parse_project(const std::string& text, const std::string& base_dir) {
    json root;
    try {
        // Parser exceptions are turned into ProjectError, so bad syntax and bad fields reach the
        // caller as one type.
        root = json::parse(text);
    } catch (const json::exception& e) {
        throw ProjectError(std::string("not valid JSON: ") + e.what());
    }
    require_object(root, "project");
    Project p;
    if (const json* d = member(root, "device")) p.device = string_of(*d, "device");
    if (p.device.find('\0') != std::string::npos) fail("device", "must not contain NUL");
    if (const json* plugin = member(root, "plugin")) {
        p.plugin = string_of(*plugin, "plugin");
        // With base_dir "/srv/p", "lib/a.so" becomes "/srv/p/lib/a.so". An empty plugin means none
        // and must stay empty; joined, it would name the folder.
        if (!p.plugin.empty() && p.plugin[0] != '/' && !base_dir.empty()) p.plugin = base_dir + "/" + p.plugin;
    }
    if (const json* link = member(root, "link")) {
        require_object(*link, "link");
        if (const json* h = member(*link, "host")) p.host = string_of(*h, "link.host");
        if (const json* port = member(*link, "port"))
            p.port = static_cast<int>(integer_in(*port, "link.port", 1, 65535));
    }
    if (const json* c = member(root, "collect_ms"))
        p.collect_ms = static_cast<int>(integer_in(*c, "collect_ms", 10, 3600000));
    // A missing section is parsed as an empty object, not skipped, so that the default time
    // parameter is still pushed.
    p.config = parse_config(root.contains("config") ? root["config"] : json::object());
    if (const json* vars = member(root, "variables")) {
        if (!vars->is_array()) fail("variables", "must be an array");
        // A set, not a scan of the names so far: a file of some 100000
        // variables would otherwise take minutes to read.
        std::unordered_set<std::string> names;
        for (std::size_t i = 0; i < vars->size(); ++i) {
            Variable v = parse_variable((*vars)[i], "variables[" + std::to_string(i) + "]");
            // The set keeps its own copy of the name, so v can be moved from afterwards. Names are
            // compared byte by byte: "PH" and "ph" are two variables.
            if (!names.insert(v.name).second) fail("variables[" + std::to_string(i) + "]", "duplicate name " + v.name);
            p.variables.push_back(std::move(v));
        }
    }
    if (const json* chans = member(root, "channels")) {
        if (!chans->is_array()) fail("channels", "must be an array");
        for (std::size_t i = 0; i < chans->size(); ++i) {
            Channel c = parse_channel((*chans)[i], "channels[" + std::to_string(i) + "]");
            for (const Channel& other : p.channels)
                if (other.channel == c.channel) fail("channels[" + std::to_string(i) + "]", "duplicate channel");
            p.channels.push_back(c);
        }
    }
    if (const json* folders = member(root, "script_path")) {
        if (!folders->is_array()) fail("script_path", "must be an array of folder names");
        if (folders->size() > kMaxScriptFolders)
            fail("script_path", "at most " + std::to_string(kMaxScriptFolders) + " folders");
        for (std::size_t i = 0; i < folders->size(); ++i) {
            const std::string where = "script_path[" + std::to_string(i) + "]";
            std::string folder = string_of((*folders)[i], where);
            if (folder.empty() || folder.find('\0') != std::string::npos) fail(where, "must name a folder");
            if (folder[0] != '/' && !base_dir.empty()) folder = base_dir + "/" + folder;
            p.script_path.push_back(std::move(folder));
        }
    }
    if (const json* script = member(root, "script")) {
        // A text names a Lua script, relative to the project file.
        if (script->is_string()) {
            // In this form startup and timers stay empty; in the object form lua_script does, so a
            // project has one kind of script or the other.
            p.lua_script = string_of(*script, "script");
            if (p.lua_script.empty() || p.lua_script.find('\0') != std::string::npos)
                fail("script", "must name a Lua file");
            if (p.lua_script[0] != '/' && !base_dir.empty()) p.lua_script = base_dir + "/" + p.lua_script;
        } else {
            parse_script(*script, p);
        }
    }
    return p;
}

// `bytes` is the caller's string when one is given, so the text is already there if parse_project
// throws.
Project load_project(const std::string& path, std::string* text) {
    std::string own;
    std::string& bytes = text ? *text : own;
    std::string error;
    if (!common::read_regular_file(path, kMaxFileBytes, bytes, error)) throw ProjectError(error);
    const std::size_t slash = path.find_last_of('/');
    // "a.json" gives ".", "/srv/a.json" gives "/srv" and "/a.json" gives "/". Without the case for
    // slash 0 the base would be empty, which parse_project takes as leaving relative paths
    // unjoined.
    const std::string base = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    return parse_project(bytes, base);
}

}  // namespace vantrel::host
